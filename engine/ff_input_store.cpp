#include "engine/ff_input_store.h"

#include <sys/stat.h>

#include <algorithm>

bool TAnalysedInputs::identify(const std::string& fileName, TFileIdentity& identity) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modifiedNs = ns(st.st_mtim);
    identity.changedNs = ns(st.st_ctim);
    return true;
}

void TAnalysedInputs::Keep(const std::string& fileName, InputFormatPtr context) {
    if (!context) return;
    TEntry entry{fileName, {}, nullptr};
    if (!identify(fileName, entry.identity)) return; // closed on leaving
    entry.context = std::move(context);
    std::lock_guard lock(mutex_);
    if (entries_.size() < Capacity) entries_.push_back(std::move(entry));
}

InputFormatPtr TAnalysedInputs::Take(const std::string& fileName) {
    TFileIdentity now;
    const bool exists = identify(fileName, now);
    InputFormatPtr taken, stale;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const TEntry& entry) { return entry.fileName == fileName; });
        if (it == entries_.end()) return nullptr;
        (exists && it->identity == now ? taken : stale) = std::move(it->context);
        entries_.erase(it);
    }
    return taken; // a stale context is closed here, outside the lock
}

size_t TAnalysedInputs::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void TAnalysedInputs::Clear() {
    std::vector<TEntry> entries;
    {
        std::lock_guard lock(mutex_);
        entries.swap(entries_);
    }
}

TAnalysedInputs& AnalysedInputs() {
    // Never destroyed: its inputs are closed through the libraries, so the
    // loader empties it before it unloads them; what is left at exit goes
    // with the process.
    static TAnalysedInputs* store = new TAnalysedInputs;
    return *store;
}
