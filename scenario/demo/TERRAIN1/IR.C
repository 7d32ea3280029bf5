A wall of cold blue fire fills the stair from step to ceiling. Shapes move
in it, and a voice like a snuffed candle whispers: "Ember, or ash."
