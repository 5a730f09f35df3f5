// Entry points of every variant.  Each scheme defines its variants' three
// functions with exactly these signatures; the registry is the only caller.
#ifndef ZELM_BINDING_ENTRY_POINTS_H
#define ZELM_BINDING_ENTRY_POINTS_H

#include <cstddef>
#include <cstdint>

extern "C" {

// Declared inside extern "C", so each name links unmangled and carries no parameter types, and the
// linker cannot tell a definition with a different parameter list from this one. The check
// therefore falls to the compiler in any file that includes this header, where C linkage allows
// only one function of each name. keypair takes no lengths: public_key and secret_key must already
// point to buffers as large as the variant's public and secret key sizes.
int aimer128f_keypair(uint8_t *public_key, uint8_t *secret_key);
// Outputs come first: the signature is written to signature and its length through
// signature_length, so the buffer must fit the variant's largest signature. The message and the
// context are each given as a pointer and a byte count. The secret key comes last with no length,
// because its size is set by the variant.
int aimer128f_sign(uint8_t *signature, size_t *signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *secret_key);
// Takes the signature as a pointer and a length rather than through a size pointer, since
// verification only reads it. The int result is the only outcome reported; the placeholders use -1
// for failure.
int aimer128f_verify(const uint8_t *signature, size_t signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *public_key);

// The other AIMer variants repeat the same three shapes and differ only in name prefix and in the
// key and signature sizes the caller must allocate for.
int aimer128s_keypair(uint8_t *public_key, uint8_t *secret_key);
int aimer128s_sign(uint8_t *signature, size_t *signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *secret_key);
int aimer128s_verify(const uint8_t *signature, size_t signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *public_key);

int aimer192f_keypair(uint8_t *public_key, uint8_t *secret_key);
int aimer192f_sign(uint8_t *signature, size_t *signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *secret_key);
int aimer192f_verify(const uint8_t *signature, size_t signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *public_key);

int aimer192s_keypair(uint8_t *public_key, uint8_t *secret_key);
int aimer192s_sign(uint8_t *signature, size_t *signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *secret_key);
int aimer192s_verify(const uint8_t *signature, size_t signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *public_key);

int aimer256f_keypair(uint8_t *public_key, uint8_t *secret_key);
int aimer256f_sign(uint8_t *signature, size_t *signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *secret_key);
int aimer256f_verify(const uint8_t *signature, size_t signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *public_key);

int aimer256s_keypair(uint8_t *public_key, uint8_t *secret_key);
int aimer256s_sign(uint8_t *signature, size_t *signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *secret_key);
int aimer256s_verify(const uint8_t *signature, size_t signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *public_key);

// The HAETAE variants use the same signing parameter lists as AIMer, so one set of function
// pointer types fits both families.
int haetae2_keypair(uint8_t *public_key, uint8_t *secret_key);
int haetae2_sign(uint8_t *signature, size_t *signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *secret_key);
int haetae2_verify(const uint8_t *signature, size_t signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *public_key);

int haetae3_keypair(uint8_t *public_key, uint8_t *secret_key);
int haetae3_sign(uint8_t *signature, size_t *signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *secret_key);
int haetae3_verify(const uint8_t *signature, size_t signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *public_key);

int haetae5_keypair(uint8_t *public_key, uint8_t *secret_key);
int haetae5_sign(uint8_t *signature, size_t *signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *secret_key);
int haetae5_verify(const uint8_t *signature, size_t signature_length,
    const uint8_t *message, size_t message_length,
    const uint8_t *context, size_t context_length, const uint8_t *public_key);

// The key encapsulation variants take no length arguments at all: ciphertext, shared_secret and
// both keys are fixed-size buffers whose sizes are set by the variant. encapsulate writes both the
// ciphertext and the shared secret from the public key alone.
int ntrup768_keypair(uint8_t *public_key, uint8_t *secret_key);
int ntrup768_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret, const uint8_t *public_key);
// The output order differs from encapsulate: shared_secret comes first here and the ciphertext is
// an input. When the caller's buffers are not const, the types do not catch a swap of the first
// two arguments between the two calls.
int ntrup768_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext, const uint8_t *secret_key);

int ntrup864_keypair(uint8_t *public_key, uint8_t *secret_key);
int ntrup864_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret, const uint8_t *public_key);
int ntrup864_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext, const uint8_t *secret_key);

int ntrup1152_keypair(uint8_t *public_key, uint8_t *secret_key);
int ntrup1152_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret, const uint8_t *public_key);
int ntrup1152_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext, const uint8_t *secret_key);

int smaugt128_keypair(uint8_t *public_key, uint8_t *secret_key);
int smaugt128_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret, const uint8_t *public_key);
int smaugt128_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext, const uint8_t *secret_key);

int smaugt192_keypair(uint8_t *public_key, uint8_t *secret_key);
int smaugt192_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret, const uint8_t *public_key);
int smaugt192_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext, const uint8_t *secret_key);

int smaugt256_keypair(uint8_t *public_key, uint8_t *secret_key);
int smaugt256_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret, const uint8_t *public_key);
int smaugt256_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext, const uint8_t *secret_key);

// timer is a single variant with no size suffix in its name, but it has the same three KEM shapes
// as the others.
int timer_keypair(uint8_t *public_key, uint8_t *secret_key);
int timer_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret, const uint8_t *public_key);
int timer_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext, const uint8_t *secret_key);

}  // extern "C"

#endif
