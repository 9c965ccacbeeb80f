// the card's script
