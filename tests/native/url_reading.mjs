// Reads every case of a URL table with the URL class of Node.js, which follows the WHATWG URL
// Standard, and prints one JSON line: for each case its refusal, or its scheme, host, port and
// whole text.
import { readFileSync } from 'node:fs';

const cases = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const results = cases.map(({ input, base }) => {
  try {
    const url = base === undefined ? new URL(input) : new URL(input, base);
    return {
      scheme: url.protocol.slice(0, -1),
      host: url.hostname,
      port: url.port,
      text: url.href,
    };
  } catch {
    return { refused: true };
  }
});
process.stdout.write(JSON.stringify(results) + '\n');
