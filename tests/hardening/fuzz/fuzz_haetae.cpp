// HAETAE's signature unpacker and rANS decoder, called directly.
// ZELM_FUZZ_ID picks the mode ("haetae-mode2", "haetae-mode3",
// "haetae-mode5").  Input: one selector byte, then the data.
//   selector 0: a whole signature for the unpacker (zero-padded);
//   selector 1: a code for the z1 high-part table, L polynomials;
//   selector 2: a code for the hint table, K polynomials.
// A code that decodes must encode back to itself: the decoder accepts only
// codes the encoder can produce.
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "haetae/packing.h"
#include "haetae/rans.h"

namespace {

int mode = 0;

template <class P>
void one(const uint8_t *data, size_t size) {
  if (size == 0) return;
  const uint8_t selector = data[0] % 3;
  data++;
  size--;
  if (selector == 0) {
    fuzz_block sig(data, size, P::SIGNATURE_BYTES);
    haetae_poly c, low[P::L], high[P::L], h[P::K];
    (void)haetae_unpack_sig<P>(&c, low, high, h, sig.get());
    return;
  }
  const bool z1 = selector == 1;
  const int npolys = z1 ? P::L : P::K;
  const haetae_rans_table &table = z1 ? haetae_codes<P>::z1 : haetae_codes<P>::hint;
  fuzz_block code(data, size, size);
  haetae_poly v[P::L > P::K ? P::L : P::K];
  if (haetae_rans_decode(v, static_cast<size_t>(npolys) * haetae::N, table, code.get(),
                         size) != 0)
    return;
  uint8_t again[256 * (P::L > P::K ? P::L : P::K)];
  const size_t n = haetae_rans_encode(again, sizeof again, v,
                                      static_cast<size_t>(npolys) * haetae::N, table);
  if (n != size || std::memcmp(again, code.get(), size) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const std::string id = fuzz_id();
  if (id == "haetae-mode2") mode = 2;
  else if (id == "haetae-mode3") mode = 3;
  else if (id == "haetae-mode5") mode = 5;
  else {
    std::fprintf(stderr, "%s is not a HAETAE id\n", id.c_str());
    std::exit(2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (mode == 2) one<haetae_params_mode2>(data, size);
  if (mode == 3) one<haetae_params_mode3>(data, size);
  if (mode == 5) one<haetae_params_mode5>(data, size);
  return 0;
}
