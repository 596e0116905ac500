#include "points/ordered_scan.h"

#include <algorithm>
#include <streambuf>
#include <utility>

#include <sched.h>

namespace mirdal::points {

namespace {
constexpr std::size_t kPointsInFlight = 16384;
}  // namespace

unsigned default_jobs() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const unsigned count = sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0
                               ? static_cast<unsigned>(CPU_COUNT(&set))
                               : std::thread::hardware_concurrency();
    return std::clamp(count, 1u, kMaxJobs);
}

struct OrderedScan::Block {
    std::size_t file = 0;
    std::vector<touchstone::NetworkPoint> points;
    std::vector<PointDesign> rows;
    std::vector<char> selected;
    // The rows' texts one after another, and where each ends.
    std::string text;
    std::vector<std::size_t> text_ends;
    // The reader's messages, each after as many of the points as it says.
    std::vector<std::pair<std::size_t, std::string>> messages;
    bool last = false;  // the file's last block
    std::optional<touchstone::Error> error;  // the file's, after the points
    std::exception_ptr failure;  // anything else that went wrong reading or designing
    bool designed = false;
};

// The reader thread's messages, kept until they go into a block.
class OrderedScan::Text : public std::streambuf {
public:
    std::string text;

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
};

OrderedScan::OrderedScan(std::vector<std::string> files, Settings settings, std::ostream& messages)
    : files_(std::move(files)), settings_(std::move(settings)), messages_(messages) {
    const unsigned jobs = std::max(1u, settings_.jobs);
    if (jobs == 1) {
        session_.emplace();
        return;
    }
    // Blocks large enough that handing one over costs little beside its
    // designs, and small enough that every worker has one at any number of
    // threads. In flight, a fixed number of points (about 10 MiB with their
    // rows and texts): enough that the workers go on for about 10 ms of
    // designs while the thread of the first block, or the reader, waits for
    // a processor on a busy machine; and at least, for each worker, one block
    // being designed and one designed waiting for its turn, and two more.
    block_points_ = std::clamp<std::size_t>(4096 / jobs, 16, 256);
    window_ = std::max(kPointsInFlight / block_points_, 2 * std::size_t{jobs} + 2);
    try {
        threads_.emplace_back(&OrderedScan::read_files, this);
        for (unsigned k = 0; k < jobs; ++k) threads_.emplace_back(&OrderedScan::design_blocks, this);
    } catch (...) {
        stop();
        for (std::thread& t : threads_) t.join();
        throw;
    }
}

OrderedScan::~OrderedScan() {
    stop();
    for (std::thread& t : threads_) t.join();
}

void OrderedScan::stop() {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    room_.notify_all();
    work_.notify_all();
    front_designed_.notify_all();
}

std::optional<OrderedScan::Point> OrderedScan::next() {
    if (file_ >= files_.size()) return std::nullopt;
    return threads_.empty() ? next_in_line() : next_threaded();
}

std::unique_ptr<touchstone::Reader> OrderedScan::open(std::size_t file, std::ostream& messages) const {
    if (settings_.open) return settings_.open(file, messages);
    return std::make_unique<touchstone::Reader>(files_[file], messages);
}

std::optional<OrderedScan::Point> OrderedScan::next_in_line() {
    try {
        if (!reader_) reader_ = open(file_, messages_);
        if (reader_->next(point_)) {
            if (settings_.select && !settings_.select(point_)) return Point{&point_, nullptr, {}};
            row_ = row_of(point_);
            text_.clear();
            if (settings_.row_text) settings_.row_text(text_, file_, row_);
            return Point{&point_, &row_, text_};
        }
    } catch (const touchstone::Error&) {
        reader_.reset();
        ++file_;
        throw;
    }
    reader_.reset();
    ++file_;
    return std::nullopt;
}

void OrderedScan::read_files() {
    Text kept;
    std::ostream messages(&kept);
    for (std::size_t f = 0; f < files_.size(); ++f) {
        std::unique_ptr<Block> b = fresh_block(f);
        const auto keep_messages = [&] {
            if (kept.text.empty()) return;
            b->messages.emplace_back(b->points.size(), std::move(kept.text));
            kept.text.clear();
        };
        try {
            const std::unique_ptr<touchstone::Reader> reader = open(f, messages);
            touchstone::NetworkPoint p;
            while (reader->next(p)) {
                if (stopping_) return;
                keep_messages();  // what reading the point had to say comes before it
                b->points.push_back(p);
                if (b->points.size() < block_points_) continue;
                if (!hand_over(std::move(b))) return;
                b = fresh_block(f);
            }
        } catch (const touchstone::Error& e) {
            b->error = e;
        } catch (...) {
            b->failure = std::current_exception();
        }
        keep_messages();
        b->last = true;
        if (!hand_over(std::move(b))) return;
    }
    const std::lock_guard<std::mutex> hold(lock_);
    read_all_ = true;
    work_.notify_all();
}

std::unique_ptr<OrderedScan::Block> OrderedScan::fresh_block(std::size_t file) {
    std::unique_ptr<Block> b;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!spare_.empty()) {
            b = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!b) {
        b = std::make_unique<Block>();
        b->points.reserve(block_points_);
        b->rows.reserve(block_points_);
        b->selected.reserve(block_points_);
        b->text_ends.reserve(block_points_);
        b->text.reserve(block_points_ * 256);  // a CSV row is about 150 to 250 characters
    }
    b->file = file;
    b->points.clear();
    b->rows.clear();
    b->selected.clear();
    b->text.clear();
    b->text_ends.clear();
    b->messages.clear();
    b->last = false;
    b->error.reset();
    b->failure = nullptr;
    b->designed = false;
    return b;
}

bool OrderedScan::hand_over(std::unique_ptr<Block> b) {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [&] { return stopping_ || blocks_.size() < window_; });
    if (stopping_) return false;  // nothing more is read
    blocks_.push_back(std::move(b));
    work_.notify_one();
    return true;
}

PointDesign OrderedScan::row_of(const touchstone::NetworkPoint& p) const {
    if (!settings_.derive) return design_point(p, settings_.config, settings_.line);
    const auto q = feedback::with_feedback(p, *settings_.derive);
    if (q) return design_point(*q, settings_.derive->new_config(), settings_.line);
    PointDesign row;
    row.fault = true;
    row.message = "the device " + settings_.derive->words() + " has no finite S-parameters here";
    return row;
}

void OrderedScan::design(Block& b) const {
    for (const touchstone::NetworkPoint& p : b.points) {
        const bool selected = !settings_.select || settings_.select(p);
        b.selected.push_back(selected);
        b.rows.push_back(selected ? row_of(p) : PointDesign{});
        if (selected && settings_.row_text) settings_.row_text(b.text, b.file, b.rows.back());
        b.text_ends.push_back(b.text.size());
    }
}

void OrderedScan::design_blocks() {
    const ScanSession silent;  // this thread's
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        work_.wait(hold, [&] { return stopping_ || undesigned_ < blocks_.size() || read_all_; });
        if (stopping_ || undesigned_ == blocks_.size()) return;
        Block& b = *blocks_[undesigned_++];
        hold.unlock();
        try {
            design(b);
        } catch (...) {
            b.failure = std::current_exception();
        }
        hold.lock();
        b.designed = true;
        if (&b == blocks_.front().get()) front_designed_.notify_one();
    }
}

std::optional<OrderedScan::Point> OrderedScan::next_threaded() {
    for (;;) {
        // The lock only between blocks: a designed block at the front is the
        // caller's alone until it drops it.
        if (!front_ || front_done_) {
            std::unique_lock<std::mutex> hold(lock_);
            if (front_done_) {
                spare_.push_back(std::move(blocks_.front()));
                blocks_.pop_front();
                --undesigned_;
                taken_ = said_ = 0;
                front_done_ = false;
                room_.notify_one();
            }
            front_designed_.wait(hold, [&] { return !blocks_.empty() && blocks_.front()->designed; });
            front_ = blocks_.front().get();
        }
        Block& b = *front_;
        if (b.failure) std::rethrow_exception(b.failure);
        for (; said_ < b.messages.size() && b.messages[said_].first <= taken_; ++said_)
            messages_ << b.messages[said_].second << std::flush;
        if (taken_ < b.points.size()) {
            const std::size_t i = taken_++;
            // Dropped at the next call, when the caller is done with the point.
            front_done_ = taken_ == b.points.size() && !b.last;
            const std::size_t begin = i == 0 ? 0 : b.text_ends[i - 1];
            const std::string_view text = std::string_view(b.text).substr(begin, b.text_ends[i] - begin);
            return Point{&b.points[i], b.selected[i] ? &b.rows[i] : nullptr, text};
        }
        front_done_ = true;
        if (!b.last) continue;
        // The end of the file.
        ++file_;
        if (b.error) throw touchstone::Error(*b.error);
        return std::nullopt;
    }
}

}  // namespace mirdal::points
