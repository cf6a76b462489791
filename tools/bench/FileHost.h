#pragma once
#include <QString>

#include <functional>

// The content host of the progressive benchmark: answers "GET <path>.dorv?bytes=N" with the
// file from byte N, as a content host does, and 404 to anything else. Bodies leave through
// sendfile(2), one thread per connection, so the host costs the two processors it shares with
// the download being measured about what a real one costs its own machine. HTTP/1.1 with
// keep-alive; nothing else of HTTP is needed by the clients measured (the engine and curl).
class FileHost
{
public:
    explicit FileHost(const QString &file);
    ~FileHost();

    // Starts listening on 127.0.0.1; the port, or 0 on failure. `onFileRequest` is called (on
    // a connection's thread) for each request of the file.
    quint16 Listen(std::function<void()> onFileRequest);
    // Serves until the process ends.
    [[noreturn]] void Run();

private:
    void Serve(int connection);

    QString path;
    qint64 size = -1;
    int listener = -1;
    std::function<void()> requested;
};
