// What an image job leaves on disk while it runs: the scratch folder genisoimage reads and the
// hidden image beside the user's. Each is written down with its identity (device, inode and,
// where the file system keeps it, birth time) in a record of the job in the user's cache
// folder, which the job keeps locked while it runs. An end on a signal removes them with the
// program; however else it ends, the lock goes with its program, and the next image job then
// finds the record free and removes what it names.
// Nothing a record does not name, or that no longer has the identity it had when the job made
// it, is ever removed.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CEndingCleanup;

class CImageJobRecord {
public:
    // Removes what image jobs of programs that have ended left behind, then starts this job's
    // record. A record that cannot be written leaves the job without one (a trace-log line).
    CImageJobRecord();
    // Removes what the record still names, then the record.
    ~CImageJobRecord();
    CImageJobRecord(const CImageJobRecord&) = delete;
    CImageJobRecord& operator=(const CImageJobRecord&) = delete;

    // Writes down a file or folder the job has just made.
    void Add(const std::string& path);
    // Removes it now, a folder with all it holds, and strikes it from the record.
    void Remove(const std::string& path);
    // Strikes it from the record: it is the user's now (the image took the user's name).
    void Forget(const std::string& path);

    // Where the records are: the cache folder's "image-jobs".
    static std::string Folder();
    // Removes what the records of ended programs name, and those records.
    static void SweepEnded();

private:
    struct Items;
    void Save();                               // with the items' lock held
    void Strike(const std::string& absolute); // with the items' lock held

    std::shared_ptr<Items> m_items; // shared with the end on a signal
    std::unique_ptr<CEndingCleanup> m_ending;
};
