// SPDX-License-Identifier: MIT
#include "app/instance_slot.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

// The folder that holds the lock files: the user's runtime folder, or else the temporary one.
QString lockFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

}  // namespace

InstanceSlot::InstanceSlot(const QString& settingsPath) {
    // Windows on the same settings file are the ones that open on the same place.
    const QByteArray key =
        QCryptographicHash::hash(QDir::cleanPath(settingsPath).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    const QString prefix = lockFolder() + QStringLiteral("/varnok-window-") +
                           QString::fromLatin1(key) + QLatin1Char('-');
    for (int slot = 0; slot < kSlots; ++slot) {
        auto lock = std::make_unique<QLockFile>(prefix + QString::number(slot) + ".lock");
        // Held as long as the window lives, so never stale by age; a lock whose program has
        // ended is still taken over.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            number_ = slot;
            lock_ = std::move(lock);
            return;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return;  // no lock file can be made here
    }
}

InstanceSlot::~InstanceSlot() = default;
