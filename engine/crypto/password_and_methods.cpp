// The component's password for encrypted entries, and how it adds entries: the method and
// whether they are encrypted.
#include "Torva.h"
#include "internal/add_methods.h"

#include "internal/crypto_library.h"

void TTorva::SetPassword(std::optional<std::string> Value) {
    if (FPassword) torva::WipeSecret(FPassword->data(), FPassword->size());
    FPassword = std::move(Value);
}

void TTorva::SetAddMethod(uint16_t Value) {
    if (!torva::AddableMethod(Value))
        throw EZipError("Compression method " + std::to_string(Value) + " cannot be written");
    FAddMethod = Value;
}

void TTorva::SetEncryptAdded(bool Value) {
    if (Value && !FPassword) throw EZipError("No password to encrypt the added entries with");
    FEncryptAdded = Value;
}
