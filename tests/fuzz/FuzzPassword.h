#pragma once

#include <QByteArray>

// The password that protects the corpus's protected tables; the fuzz target
// registers it, so that those tables open and their rows are read.
inline const QByteArray kFuzzPassword = QByteArrayLiteral("fuzz-table-password");
// Protects one more table that must be refused.
inline const QByteArray kOtherPassword = QByteArrayLiteral("another-password");
