'use strict';
// Stands in for the pairing script until the real one is merged.
