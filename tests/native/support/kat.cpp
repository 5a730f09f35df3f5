/*
 * Builds known-answer transcripts for one signature or KEM variant. A master CTR_DRBG seeded with
 * the bytes 0..47 draws a 48-byte seed for each count, and for signatures also a message and a
 * context, in that fixed order. That seed reseeds the per-thread test random source before
 * keypair, sign or encapsulate, and verify or decapsulate run. The results are then written as
 * uppercase hex records.
 */
#include "kat.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "test_rng.h"

namespace {

// Encodes only the first n bytes, high nibble first, so signature buffers sized to the maximum
// print just the siglen bytes actually used.
std::string hex(const std::vector<uint8_t> &b, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; i++) {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

std::string hex(const std::vector<uint8_t> &b) { return hex(b, b.size()); }

// Every transcript starts from this same master state, so count c always receives the same seed,
// message and context, whatever count is asked for.
ctr_drbg master_generator() {
  uint8_t entropy[48];
  for (int i = 0; i < 48; i++) entropy[i] = static_cast<uint8_t>(i);
  ctr_drbg master;
  ctr_drbg_init(&master, entropy);
  return master;
}

}  // namespace

std::string kat_sig_records(const sig_scheme &s, int count, std::string *error) {
  std::ostringstream out;
  out << "# " << s.id << "\n\n";
  ctr_drbg master = master_generator();
  for (int c = 0; c < count; c++) {
    std::vector<uint8_t> seed(48);
    ctr_drbg_randombytes(&master, seed.data(), 48);
    // The message grows by 33 bytes per count: count 0 gives 33 bytes, count 2 gives 99.
    size_t mlen = 33 * static_cast<size_t>(c + 1);
    std::vector<uint8_t> msg(mlen);
    ctr_drbg_randombytes(&master, msg.data(), mlen);
    // The context length stays within 0..255: count 16 gives 272 mod 256 = 16.
    size_t ctxlen = (17 * static_cast<size_t>(c)) % 256;
    // The extra byte keeps ctx.data() non-null when ctxlen is 0; only ctxlen bytes are drawn and
    // printed.
    std::vector<uint8_t> ctx(ctxlen + 1);
    ctr_drbg_randombytes(&master, ctx.data(), ctxlen);

    // Reseeding per count makes each record depend only on its own seed, and also resets the call
    // counter and any stuck pattern.
    test_rng_seed(seed.data());
    std::vector<uint8_t> pk(s.public_key_bytes), sk(s.secret_key_bytes),
        sig(s.signature_bytes);
    int rc = s.keypair(pk.data(), sk.data());
    if (rc != 0) {
      *error = "keypair returned " + std::to_string(rc);
      // The text returned holds only the records of earlier counts, which already passed.
      return out.str();
    }
    size_t siglen = 0;
    rc = s.sign(sig.data(), &siglen, msg.data(), mlen, ctx.data(), ctxlen, sk.data());
    if (rc != 0) {
      *error = "sign returned " + std::to_string(rc);
      return out.str();
    }
    rc = s.verify(sig.data(), siglen, msg.data(), mlen, ctx.data(), ctxlen, pk.data());
    if (rc != 0) {
      *error = "verify rejected count " + std::to_string(c);
      return out.str();
    }
    out << "count = " << c << "\n"
        << "seed = " << hex(seed) << "\n"
        << "mlen = " << mlen << "\n"
        << "msg = " << hex(msg) << "\n"
        << "ctxlen = " << ctxlen << "\n"
        << "ctx = " << hex(ctx, ctxlen) << "\n"
        << "pk = " << hex(pk) << "\n"
        << "sk = " << hex(sk) << "\n"
        << "siglen = " << siglen << "\n"
        << "sig = " << hex(sig, siglen) << "\n\n";
  }
  return out.str();
}

std::string kat_kem_records(const kem_scheme &s, int count, std::string *error) {
  std::ostringstream out;
  out << "# " << s.id << "\n\n";
  ctr_drbg master = master_generator();
  for (int c = 0; c < count; c++) {
    std::vector<uint8_t> seed(48);
    ctr_drbg_randombytes(&master, seed.data(), 48);
    test_rng_seed(seed.data());
    std::vector<uint8_t> pk(s.public_key_bytes), sk(s.secret_key_bytes),
        ct(s.ciphertext_bytes), ss(s.shared_secret_bytes),
        ss2(s.shared_secret_bytes);
    int rc = s.keypair(pk.data(), sk.data());
    if (rc != 0) {
      *error = "keypair returned " + std::to_string(rc);
      return out.str();
    }
    rc = s.encapsulate(ct.data(), ss.data(), pk.data());
    if (rc != 0) {
      *error = "encapsulate returned " + std::to_string(rc);
      return out.str();
    }
    rc = s.decapsulate(ss2.data(), ct.data(), sk.data());
    // A decapsulation that returns 0 but yields a different secret fails too.
    if (rc != 0 || ss2 != ss) {
      *error = "decapsulation disagreed at count " + std::to_string(c);
      return out.str();
    }
    out << "count = " << c << "\n"
        << "seed = " << hex(seed) << "\n"
        << "pk = " << hex(pk) << "\n"
        << "sk = " << hex(sk) << "\n"
        << "ct = " << hex(ct) << "\n"
        << "ss = " << hex(ss) << "\n\n";
  }
  return out.str();
}

std::string kat_reference(const std::string &id) {
  std::ifstream in(std::string(ZELM_KAT_DIR) + "/" + id + ".rsp", std::ios::binary);
  // A missing or unreadable file gives the empty string.
  if (!in) return std::string();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
