/*
 * Wraps libmpv's C calls on one handle so that failures are logged, not thrown. Commands and
 * writes go through changed(), which warns and hands the error code back. Reads go through read(),
 * which logs only at debug level and tells the getters to use their default instead.
 */
#include "engine/MpvCalls.h"

#include <vector>

Q_LOGGING_CATEGORY(lcMpv, "vanto.mpv", QtWarningMsg)

int MpvCalls::changed(int result, const char *what, const char *name)
{
    if (result < 0)
        qCWarning(lcMpv, "%s %s failed: %s", what, name, mpv_error_string(result));
    return result;
}

bool MpvCalls::read(int result, const char *name)
{
    if (result < 0)
        qCDebug(lcMpv, "reading %s failed: %s", name, mpv_error_string(result));
    return result >= 0;
}

int MpvCalls::command(std::initializer_list<const char *> words)
{
    // libmpv finds the end of the words by a null pointer, so one is appended.
    std::vector<const char *> args(words);
    args.push_back(nullptr);
    return changed(mpv_command(mpv, args.data()), "command", args.front());
}

int MpvCalls::commandAsync(uint64_t reply, std::initializer_list<const char *> words)
{
    std::vector<const char *> args(words);
    args.push_back(nullptr);
    // Success here means only that the command was queued; its outcome arrives later as an event
    // carrying `reply`.
    return changed(mpv_command_async(mpv, reply, args.data()), "command", args.front());
}

void MpvCalls::setProperty(const char *name, const char *value)
{
    changed(mpv_set_property_string(mpv, name, value), "setting", name);
}

void MpvCalls::setFlag(const char *name, bool on)
{
    setProperty(name, on ? "yes" : "no");
}

void MpvCalls::setFileList(const char *option, const QString &path)
{
    // A node array keeps the path as one entry, whatever separators it contains; an empty path
    // sends zero entries, which empties the list. `bytes` must outlive the call.
    const QByteArray bytes = path.toUtf8();
    mpv_node file{};
    file.format = MPV_FORMAT_STRING;
    file.u.string = const_cast<char *>(bytes.constData());
    mpv_node_list list{};
    list.num = path.isEmpty() ? 0 : 1;
    list.values = &file;
    mpv_node files{};
    files.format = MPV_FORMAT_NODE_ARRAY;
    files.u.list = &list;
    changed(mpv_set_property(mpv, option, MPV_FORMAT_NODE, &files), "setting", option);
}

bool MpvCalls::flag(const char *name) const
{
    int value = 0;
    return read(mpv_get_property(mpv, name, MPV_FORMAT_FLAG, &value), name) && value;
}

double MpvCalls::number(const char *name) const
{
    double value = 0;
    return read(mpv_get_property(mpv, name, MPV_FORMAT_DOUBLE, &value), name) ? value : 0;
}

qint64 MpvCalls::integer(const char *name, qint64 fallback) const
{
    int64_t value = 0;
    return read(mpv_get_property(mpv, name, MPV_FORMAT_INT64, &value), name) ? value : fallback;
}

int64_t MpvCalls::loadFile(const QByteArray &path)
{
    const char *args[] = {Engine::LoadFile, path.constData(), "replace", nullptr};
    mpv_node result;
    if (changed(mpv_command_ret(mpv, args, &result), "command", Engine::LoadFile) < 0)
        return -1;
    // Stays -1 when the reply is not a map or has no integer entry id.
    int64_t id = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0
                && result.u.list->values[i].format == MPV_FORMAT_INT64)
                id = result.u.list->values[i].u.int64;
        }
    }
    // mpv allocated the reply's contents, so they are freed once the id is copied out.
    mpv_free_node_contents(&result);
    return id;
}
