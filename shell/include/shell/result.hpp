/*
 * A value-or-error type. result<T> holds either a T or an error, whose text is what a user or a
 * page sees; result<void> holds only an optional error. Callers test is_error() or the bool
 * conversion before taking the value or the error. TRY hands an error back to the caller and
 * yields the value otherwise. MUST turns an error into a broken invariant, which is why fatal.hpp
 * is included after the macros.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace shell {

// The failure half of a result: nothing but the text a user or a page gets to see.
class error {
  public:
    explicit error(std::string text) : m_text(std::move(text)) {}

    [[nodiscard]] std::string const& text() const { return m_text; }

    friend bool operator==(error const&, error const&) = default;

  private:
    std::string m_text;
};

template <typename T> class [[nodiscard]] result {
  public:
    // Both constructors are implicit, so a function returning result<T> can return a plain T or an
    // error directly, as TRY's "return _try_result.release_error()" does.
    result(T value) : m_storage(std::in_place_index<0>, std::move(value)) {}
    result(error failure) : m_storage(std::in_place_index<1>, std::move(failure)) {}

    [[nodiscard]] bool is_error() const { return m_storage.index() == 1; }
    [[nodiscard]] explicit operator bool() const { return !is_error(); }

    // std::get<0> throws std::bad_variant_access when the result holds an error, so check
    // is_error() first.
    [[nodiscard]] T& value() & { return std::get<0>(m_storage); }
    [[nodiscard]] T const& value() const& { return std::get<0>(m_storage); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(m_storage)); }
    // Moves the value out; the result still counts as a success but holds a moved-from T
    // afterwards.
    [[nodiscard]] T release_value() { return std::get<0>(std::move(m_storage)); }

    // Like value(), std::get throws std::bad_variant_access when called on a success.
    [[nodiscard]] error const& get_error() const& { return std::get<1>(m_storage); }
    [[nodiscard]] error release_error() { return std::get<1>(std::move(m_storage)); }

    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }

  private:
    std::variant<T, error> m_storage;
};

template <> class [[nodiscard]] result<void> {
  public:
    // A default-constructed result<void> is a success; ok() is the spelled-out way to return one.
    result() = default;
    result(error failure) : m_error(std::move(failure)) {}

    [[nodiscard]] bool is_error() const { return m_error.has_value(); }
    [[nodiscard]] explicit operator bool() const { return !is_error(); }

    void value() const {}
    void release_value() const {}

    // Only valid when is_error() is true: the optional is dereferenced without a check.
    [[nodiscard]] error const& get_error() const& { return *m_error; }
    [[nodiscard]] error release_error() { return std::move(*m_error); }

  private:
    std::optional<error> m_error;
};

[[nodiscard]] inline result<void> ok() {
    return {};
}

} // namespace shell

// Propagates the error of a result, or yields its value.
#define TRY(expression)                                                                            \
    __extension__({                                                                                \
        auto _try_result = (expression);                                                           \
        if (_try_result.is_error())                                                                \
            return _try_result.release_error();                                                    \
        _try_result.release_value();                                                               \
    })

// Marks a call that cannot fail: an error here is a broken invariant.
#define MUST(expression)                                                                           \
    __extension__({                                                                                \
        auto _must_result = (expression);                                                          \
        if (_must_result.is_error())                                                               \
            ::shell::broken_invariant(_must_result.get_error().text());                            \
        _must_result.release_value();                                                              \
    })

#include <shell/fatal.hpp>
