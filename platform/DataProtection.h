#pragma once

#include <QString>

// Per-user protection of a secret kept in the settings (the station's Wi-Fi password).
// The secret is sealed with a random key that only this user can read (a 0600 key file
// in the user's config folder, made on first use); the stored form is base64 text.

// The stored form of plain; empty, with ok false, when the key cannot be had.
QString ProtectString(const QString& plain, bool* ok = nullptr);

// The plain text of a stored form; a damaged value or one sealed with another key gives
// ok false and an empty text.
QString UnprotectString(const QString& stored, bool* ok = nullptr);

// The key file of the current user.
QString DataProtectionKeyFile();
