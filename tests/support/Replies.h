#pragma once
#include <QNetworkReply>
#include <QSignalSpy>

#include <memory>

namespace Test {

using Reply = std::unique_ptr<QNetworkReply>;

// Waits (boundedly) for the reply to finish and hands it over.
inline Reply Finish(QNetworkReply *reply)
{
    if (!reply->isFinished())
        QSignalSpy(reply, &QNetworkReply::finished).wait(20000);
    return Reply(reply);
}

}
