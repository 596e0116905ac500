#pragma once
// The points of a scan and their designs, one file after another in file
// order, with the designs computed on several threads: a reader thread cuts
// the files into blocks of points, workers each with their own silent
// session design the blocks' points (and may make their rows' texts), and
// the caller takes the blocks in order. Memory stays bounded: at most a
// fixed number of points are in flight (or two blocks per worker and two
// more, where that is more).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "feedback/feedback.h"
#include "points/scan.h"
#include "touchstone/touchstone.h"

namespace mirdal::points {

// The most threads a scan designs on.
inline constexpr unsigned kMaxJobs = 256;
// The threads a scan designs on by default: the processors this process may
// run on (sched_getaffinity), at most kMaxJobs.
unsigned default_jobs();

class OrderedScan {
public:
    // A row's text, made where the row is designed; file is the index of
    // the point's file.
    using RowText = std::function<void(std::string& out, std::size_t file, const PointDesign& row)>;
    // The points to design; the others are handed out without a row.
    using Select = std::function<bool(const touchstone::NetworkPoint& p)>;
    // The reader of the file of that index, its warnings and notes to
    // messages; throws touchstone::Error as the reader does.
    using Open = std::function<std::unique_ptr<touchstone::Reader>(std::size_t file, std::ostream& messages)>;

    struct Settings {
        int config = 2;
        const MicrostripLine* line = nullptr;
        // 1: everything on the calling thread, point by point.
        unsigned jobs = 1;
        RowText row_text;  // none: no texts are made
        Select select;     // none: every point
        Open open;         // none: each file read from its path
        // The design on the device this derives from each file's (config
        // then being the file's, as measured), as feedback writes it.
        std::optional<feedback::Feedback> derive;
    };

    struct Point {
        const touchstone::NetworkPoint* point;
        const PointDesign* row;  // none for a point not selected
        std::string_view text;
    };

    // The readers' warnings and notes go to messages, on the calling thread,
    // in their place among the points. Made, used and ended on one thread.
    OrderedScan(std::vector<std::string> files, Settings settings, std::ostream& messages);
    // Stops the threads and waits for them; a reader waiting for the next
    // bytes of a pipe stops when they come.
    ~OrderedScan();
    OrderedScan(const OrderedScan&) = delete;
    OrderedScan& operator=(const OrderedScan&) = delete;

    // The next point of the file being scanned, valid until the next call;
    // nothing at the end of that file, and the next call begins the next
    // file. A file that cannot be read throws its touchstone::Error after the
    // points before the fault, and the next call begins the next file.
    std::optional<Point> next();
    // Ends the scan early: nothing more is read or designed.
    void stop();

private:
    struct Block;
    class Text;

    std::unique_ptr<touchstone::Reader> open(std::size_t file, std::ostream& messages) const;
    // The design of a point, on the device derived from it where one is.
    PointDesign row_of(const touchstone::NetworkPoint& p) const;
    void read_files();
    void design_blocks();
    void design(Block& b) const;
    // A block for the reader to fill, a used one where there is one.
    std::unique_ptr<Block> fresh_block(std::size_t file);
    // Waits for room in the window; false when the scan has stopped.
    bool hand_over(std::unique_ptr<Block> b);
    std::optional<Point> next_in_line();
    std::optional<Point> next_threaded();

    const std::vector<std::string> files_;
    const Settings settings_;
    std::ostream& messages_;
    std::size_t file_ = 0;  // the file the caller is taking points of

    // One thread: the file's reader and the point being handed out.
    std::unique_ptr<touchstone::Reader> reader_;
    touchstone::NetworkPoint point_{};
    PointDesign row_;
    std::string text_;
    std::optional<ScanSession> session_;

    // Several: the blocks in flight in file order, the first being taken.
    std::size_t block_points_ = 0, window_ = 0;
    std::mutex lock_;
    // Each waiter its own: the reader for room, the workers for a block to
    // design, the caller for the first block to be designed.
    std::condition_variable room_, work_, front_designed_;
    std::deque<std::unique_ptr<Block>> blocks_;
    // Blocks the caller is done with, kept with their storage for the reader
    // to fill again: after the first blocks, nothing is allocated, and what
    // a block holds stays where the reader allocated it.
    std::vector<std::unique_ptr<Block>> spare_;
    std::size_t undesigned_ = 0;  // blocks_[undesigned_] is the next to design
    // Set under the lock; the reader also looks at it between points.
    std::atomic<bool> stopping_{false};
    bool read_all_ = false;
    // Only the caller's: blocks_.front() once it is designed, its points
    // handed out and messages written, and whether it is used up and to be
    // dropped.
    Block* front_ = nullptr;
    std::size_t taken_ = 0, said_ = 0;
    bool front_done_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace mirdal::points
