The Ember Tongue flares in your hand. The cold fire bends toward it, and out
of the flames steps a warden whose lamp has gone out: the Lampless Warden.
