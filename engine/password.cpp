// The component's password for encrypted entries.
#include "Torva.h"

#include <openssl/crypto.h>

void TTorva::SetPassword(std::optional<std::string> Value) {
    if (FPassword) OPENSSL_cleanse(FPassword->data(), FPassword->size());
    FPassword = std::move(Value);
}
