/*
 * Keeps the message twice, as UTF-8 for what() and as a QString for message().
 */
#include "StoreError.h"

StoreError::StoreError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

StoreError::StoreError(const QString& file, const QString& what, const QString& cause)
    : StoreError(QStringLiteral("%1 %2: %3").arg(file, what, cause)) {}
