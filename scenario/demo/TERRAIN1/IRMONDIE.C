The Lampless Warden falls, and its dead lamp catches the Ember Tongue's glow
and burns again. The cold fire goes out. The stair is open.
