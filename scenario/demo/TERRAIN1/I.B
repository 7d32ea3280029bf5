The Tide Tongue
The belfry of Carrowen leans out of the loch, green with weed. Beneath the
silent bell a clapper hangs on a rotted strap, dark bronze veined with blue,
cold and wet as the loch itself. It comes away in your hands, and the water
around the isle goes still as glass.
You stow the Tide Tongue in the bottom of your boat.
