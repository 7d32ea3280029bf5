The Tide Tongue
Among the drowned roofs of Carrowen a chimney stands out of the water, and in
its hearth, dry above the tide line, lies a bundle of sailcloth. Inside is a
clapper of dark bronze veined with blue, cold and wet as the loch itself.
As you lift it the water around your boat goes still as glass.
You stow the Tide Tongue in the bottom of your boat.
