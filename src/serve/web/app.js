'use strict';
// Stands in for the phone's page script until the real one is merged.
