#pragma once
// Spins Qt's loop until `done` holds; the time-out only guards against a hang.

#include <QEventLoop>
#include <QObject>
#include <QTimer>

template <typename Predicate> bool SpinUntil(Predicate done, int timeoutMs = 10000) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}
