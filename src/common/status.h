// Statuses that entry points return and the binding reads (the numbers are
// part of the binding's messages, so they never change).
#ifndef ZELM_COMMON_STATUS_H
#define ZELM_COMMON_STATUS_H

enum zelm_status : int {
  ZELM_OK = 0,
  // The random source failed, an argument is out of range, or (from verify)
  // the signature is not valid.
  ZELM_FAILED = -1,
  // No heap storage for the call's working data (AIMer only).
  ZELM_NO_MEMORY = -2,
  // NTRU+: a malformed key or a rejected ciphertext.
  ZELM_REJECTED = 1,
};

#endif
