The drowned warden sees the Tide Tongue and lifts its rusted glaive.
"Many have carried it this far," it gurgles. "Show me you can keep it."
