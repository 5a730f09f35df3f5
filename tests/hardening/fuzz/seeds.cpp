// zelm-fuzz-seeds DIR: writes a small seed corpus for the fuzz targets from
// valid outputs of every variant: DIR/<target>/<id>/seed-N.  A variant whose
// operations fail makes the program fail.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "harness.h"
#include "support/test_rng.h"

#include "haetae/params.h"

namespace {

// The directory is created on each call and a failure of mkdir is not checked; a file that cannot
// be opened is reported with perror and does not count toward the failures in main.
void put(const std::string &dir, const std::string &name, const bytes &content) {
  mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/" + name;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    return;
  }
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

// Concatenates the parts in order, building each seed in the byte layout its fuzz target parses.
bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The fixed keys of the fuzz targets come from these seeds (fuzz_*.cpp).
void seed_with(uint8_t a, uint8_t b, uint8_t c) {
  // The first three seed bytes are a, b and c and the remaining 45 are zero.
  uint8_t seed[48] = {a, b, c};
  test_rng_seed(seed);
}

// The two rANS codes inside a signature, as inputs of fuzz_haetae.
template <class P>
void haetae_codes_of(const std::string &dir, const bytes &sig, int i) {
  // The z1 and hint codes follow a fixed prefix of 34 + 256·L bytes; the two bytes just before the
  // prefix ends give each code's length less its base length.
  const size_t fixed = 34 + 256 * static_cast<size_t>(P::L);
  const size_t n_hb = sig[32 + 256 * P::L] + P::Z1_BASE_LENGTH;
  const size_t n_h = sig[33 + 256 * P::L] + P::HINT_BASE_LENGTH;
  // A signature whose declared code lengths run past its end yields no code seeds, so the inserts
  // below stay in range.
  if (fixed + n_hb + n_h > sig.size()) return;
  // The leading bytes 1 and 2 are the fuzz_haetae selectors for the z1 table and the hint table.
  bytes z1{1}, hint{2};
  z1.insert(z1.end(), sig.begin() + fixed, sig.begin() + fixed + n_hb);
  hint.insert(hint.end(), sig.begin() + fixed + n_hb, sig.begin() + fixed + n_hb + n_h);
  put(dir, "seed-z1-" + std::to_string(i), z1);
  put(dir, "seed-hint-" + std::to_string(i), hint);
}

int failed(const char *id, const char *what, int status) {
  std::fprintf(stderr, "zelm-fuzz-seeds: %s: %s failed with status %d\n", id, what, status);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zelm-fuzz-seeds DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  int failures = 0;
  mkdir(root.c_str(), 0755);
  for (const char *t : {"fuzz_verify", "fuzz_decapsulate", "fuzz_encapsulate", "fuzz_haetae"})
    mkdir((root + "/" + t).c_str(), 0755);

  for (size_t r = 0; r < sig_scheme_count; r++) {
    const sig_scheme &s = sig_scheme_table[r];
    bytes pk(s.public_key_bytes), sk(s.secret_key_bytes), sig(s.signature_bytes);
    // Seeded like fuzz_verify's LLVMFuzzerInitialize, so the signatures verify against that
    // target's fixed public key.
    seed_with(1, 2, 3);
    int status = s.keypair(pk.data(), sk.data());
    if (status != 0) {
      failures += failed(s.id, "keypair", status);
      continue;
    }
    const std::string dir = root + "/fuzz_verify/" + s.id;
    for (int i = 0; i < 3; i++) {
      // Message lengths are 10, 30 and 50 bytes, and context lengths are 0, 3 and 6 bytes.
      const bytes msg = harness_bytes(i, 10 + 20 * i), ctx = harness_bytes(i + 9, 3 * i);
      size_t siglen = 0;
      status = s.sign(sig.data(), &siglen, msg.data(), msg.size(), ctx.data(), ctx.size(),
                      sk.data());
      if (status != 0) {
        failures += failed(s.id, "sign", status);
        continue;
      }
      // The layout is the context length byte, the context, the signature and then the message.
      put(dir, "seed-" + std::to_string(i),
          cat({bytes{static_cast<uint8_t>(ctx.size())}, ctx, sig, msg}));
      if (std::string(s.id).compare(0, 7, "haetae-") == 0) {
        const std::string hd = root + "/fuzz_haetae/" + s.id;
        // Selector byte 0 sends the whole signature to the unpacker.
        put(hd, "seed-sig-" + std::to_string(i), cat({bytes{0}, sig}));
        const std::string id = s.id;
        if (id == "haetae-mode2") haetae_codes_of<haetae_params_mode2>(hd, sig, i);
        if (id == "haetae-mode3") haetae_codes_of<haetae_params_mode3>(hd, sig, i);
        if (id == "haetae-mode5") haetae_codes_of<haetae_params_mode5>(hd, sig, i);
      }
    }
  }
  for (size_t r = 0; r < kem_scheme_count; r++) {
    const kem_scheme &s = kem_scheme_table[r];
    bytes pk(s.public_key_bytes), sk(s.secret_key_bytes), ct(s.ciphertext_bytes),
        ss(s.shared_secret_bytes);
    // Seeded like fuzz_decapsulate, so its fixed secret key is this one; encapsulate continues the
    // same random stream.
    seed_with(4, 5, 6);
    int status = s.keypair(pk.data(), sk.data());
    if (status != 0) {
      failures += failed(s.id, "keypair", status);
      continue;
    }
    status = s.encapsulate(ct.data(), ss.data(), pk.data());
    if (status != 0) {
      failures += failed(s.id, "encapsulate", status);
      continue;
    }
    const std::string dd = root + "/fuzz_decapsulate/" + s.id;
    // Mode byte 0 uses the target's fixed key; mode byte 1 takes the secret key that follows the
    // ciphertext.
    put(dd, "seed-ct", cat({bytes{0}, ct}));
    put(dd, "seed-ct-sk", cat({bytes{1}, ct, sk}));
    put(dd, "seed-tampered", cat({bytes{0}, harness_tamper(ct, 1)}));
    put(root + "/fuzz_encapsulate/" + s.id, "seed-pk", pk);
  }
  // The exit status is 1 if any variant failed to produce its key pair, signature or
  // encapsulation.
  return failures == 0 ? 0 : 1;
}
