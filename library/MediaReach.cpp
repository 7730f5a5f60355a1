#include "library/MediaReach.h"

#include "desktop/Files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// How long a look may take before its root counts as not answering: a file looked at
// for the window waits this long at most; the folders, looked at beside it, longer, so a
// busy moment of the machine is not taken for a hung mount.
constexpr auto Patience = std::chrono::milliseconds(500);
constexpr auto FolderPatience = std::chrono::milliseconds(2000);
constexpr int LookEveryMs = 1000;

// A mount point with nothing in it is a share not mounted.
bool mountedFolder(const std::string &folder)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool holds = false;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            holds = true;
            break;
        }
    }
    closedir(dir);
    return holds;
}

bool fileThere(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool lookHere(const std::string &path, MediaReach::What what)
{
    return what == MediaReach::What::Folder ? mountedFolder(path) : fileThere(path);
}

} // namespace

// One look, on a thread of its own; its answer is kept here for whoever still waits.
struct MediaReach::Looking {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool result = false;
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();

    bool waitFor(std::chrono::milliseconds patience)
    {
        std::unique_lock lock(mutex);
        answered.wait_for(lock, patience, [this] { return done; });
        return done;
    }
};

MediaReach::MediaReach(Look look, QObject *parent) : QObject(parent), m_look(look ? std::move(look) : lookHere)
{
    m_timer.setInterval(LookEveryMs);
    connect(&m_timer, &QTimer::timeout, this, &MediaReach::tick);
}

MediaReach::~MediaReach() = default;

std::shared_ptr<MediaReach::Looking> MediaReach::lookAt(const std::string &path, What what)
{
    auto looking = std::make_shared<Looking>();
    // Detached: a look that hangs must not hold up the room, nor its end.
    std::thread([looking, path, what, look = m_look] {
        const bool result = look(path, what);
        std::lock_guard lock(looking->mutex);
        looking->result = result;
        looking->done = true;
        looking->answered.notify_all();
    }).detach();
    return looking;
}

void MediaReach::watch(const MediaRoots &roots)
{
    m_roots = roots;
    m_looking.clear();
    m_unreachable.clear();
    if (roots.roots().isEmpty())
        return m_timer.stop();
    tick();
    m_timer.start();
}

void MediaReach::tick()
{
    for (const MediaRoots::Root &root : m_roots.roots()) {
        auto found = m_looking.find(root.name);
        if (found == m_looking.end()) {
            m_looking.insert(root.name, lookAt(root.mount.toStdString(), What::Folder));
            continue;
        }
        const std::shared_ptr<Looking> looking = found.value();
        std::unique_lock lock(looking->mutex);
        if (looking->done) {
            const bool reached = looking->result;
            lock.unlock();
            m_looking.erase(found);
            settle(root.name, reached);
        } else if (std::chrono::steady_clock::now() - looking->since > FolderPatience) {
            lock.unlock();
            settle(root.name, false); // asked again once this look answers
        }
    }
}

void MediaReach::settle(const QString &name, bool reached)
{
    if (reached && m_unreachable.remove(name))
        emit reachable(name);
    else if (!reached && !m_unreachable.contains(name)) {
        m_unreachable.insert(name);
        emit unreachable(name, m_roots.mountOf(name));
    }
}

bool MediaReach::isReachable(const QString &name) const
{
    return !m_unreachable.contains(name);
}

bool MediaReach::exists(const QString &local, const QString &name)
{
    if (name.isEmpty() || m_roots.mountOf(name).isEmpty())
        return Files::exists(local);
    if (!isReachable(name))
        return false;
    const auto looking = lookAt(local.toStdString(), What::File);
    if (looking->waitFor(Patience)) {
        std::lock_guard lock(looking->mutex);
        return looking->result;
    }
    settle(name, false);
    return false;
}
