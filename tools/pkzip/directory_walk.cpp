// The walks of the claimed central directories, together and forward (see
// directory_walk.h).
//
// Each walk belongs to a group: the walks standing on the same header. Groups wait in
// a queue by the offset of their next header, and the one at the lowest offset moves
// first, so every group that will ever reach an offset is in the queue by the time the
// first of them gets there, and they go on from it as one. A member of a group counts
// its own headers (the group's count plus its own difference) and leaves the group at
// its directory's end, checked out or not, or as soon as the walk jumps past that end.
#include "directory_walk.h"

#include "file_io.h"
#include "little_endian.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

namespace zum::pkzip {
namespace {

constexpr std::uint64_t kHeaderFixed = 46;
const unsigned char kSigCd[4] = {'P', 'K', 1, 2};

// Reads the file forward in chunks; an offset asked for is never before one asked for
// earlier, so each byte is read about once.
class ForwardReader {
public:
    ForwardReader(int fd, std::uint64_t limit, WalkCost& cost) : fd_(fd), limit_(limit), cost_(cost) {}

    // The size bytes at offset, or nullptr when they lie past the limit or the read fails.
    const unsigned char* bytes_at(std::uint64_t offset, std::uint64_t size) {
        if (offset > limit_ || limit_ - offset < size) return nullptr;
        if (offset >= start_ && offset + size <= start_ + buffer_.size()) return buffer_.data() + (offset - start_);
        buffer_.resize(std::min(kWalkChunk, limit_ - offset));
        start_ = offset;
        ++cost_.reads;
        cost_.bytes_read += buffer_.size();
        if (!read_exactly(fd_, offset, buffer_.data(), buffer_.size())) {
            buffer_.clear();
            return nullptr;
        }
        return buffer_.data();
    }

private:
    int fd_;
    std::uint64_t limit_;
    WalkCost& cost_;
    std::vector<unsigned char> buffer_;
    std::uint64_t start_ = 0;
};

struct Member {
    std::size_t claim;
    std::int64_t difference;  // its headers so far: the group's count plus this
};

struct Group {
    std::uint64_t at = 0;         // the offset of the next header
    std::uint64_t headers = 0;    // headers walked since the group began
    std::vector<Member> members;  // a heap, the member whose directory ends first on top
};

class Walks {
public:
    Walks(int fd, const std::vector<DirectoryClaim>& claims, std::vector<bool>& answers, WalkCost& cost,
          std::uint64_t limit)
        : claims_(claims), answers_(answers), cost_(cost), reader_(fd, limit, cost) {}

    void begin(std::size_t claim) {
        groups_.push_back({claims_[claim].start, 0, {{claim, 0}}});
        queue_.push({claims_[claim].start, groups_.size() - 1});
    }

    Walked run() {
        while (!queue_.empty()) {
            const std::size_t index = queue_.top().second;
            queue_.pop();
            while (!queue_.empty() && queue_.top().first == groups_[index].at) {
                merge(groups_[index], groups_[queue_.top().second]);
                queue_.pop();
            }
            if (!advance(index)) return Walked::costly;
        }
        return Walked::done;
    }

private:
    using Waiting = std::pair<std::uint64_t, std::size_t>;  // offset, group

    // The order of a group's heap: the member whose directory ends first on top.
    auto ends_later() const {
        return [this](const Member& a, const Member& b) { return claims_[a.claim].end > claims_[b.claim].end; };
    }

    void push(std::vector<Member>& heap, Member member) {
        heap.push_back(member);
        std::push_heap(heap.begin(), heap.end(), ends_later());
    }

    Member pop(std::vector<Member>& heap) {
        std::pop_heap(heap.begin(), heap.end(), ends_later());
        const Member member = heap.back();
        heap.pop_back();
        return member;
    }

    // The smaller group's members move into the larger one.
    void merge(Group& into, Group& from) {
        if (from.members.size() > into.members.size()) std::swap(into, from);
        for (const Member& m : from.members) {
            const std::int64_t headers = static_cast<std::int64_t>(from.headers) + m.difference;
            push(into.members, {m.claim, headers - static_cast<std::int64_t>(into.headers)});
        }
        from.members.clear();
    }

    std::uint64_t first_end(const Group& g) const { return claims_[g.members.front().claim].end; }

    // Members whose directory ends before `offset` leave without checking out.
    void settle_before(Group& g, std::uint64_t offset) {
        while (!g.members.empty() && first_end(g) < offset) pop(g.members);
    }

    // Members whose directory ends where the group stands check out when they counted
    // as many headers as their record says.
    void settle_ending_here(Group& g) {
        while (!g.members.empty() && first_end(g) == g.at) {
            const Member m = pop(g.members);
            const auto headers = static_cast<std::int64_t>(g.headers) + m.difference;
            answers_[m.claim] = static_cast<std::uint64_t>(headers) == claims_[m.claim].entries;
        }
    }

    // Walks the group header by header while no other group waits before it; false
    // when the budget is spent.
    bool advance(std::size_t index) {
        for (;;) {
            Group& g = groups_[index];
            settle_ending_here(g);
            settle_before(g, g.at + kHeaderFixed);
            if (g.members.empty()) return true;
            const unsigned char* h = reader_.bytes_at(g.at, kHeaderFixed);
            if (cost_.bytes_read > kWalkBudgetBytes) return false;
            if (h == nullptr || std::memcmp(h, kSigCd, 4) != 0) {
                g.members.clear();
                return true;
            }
            if (++cost_.headers > kWalkBudgetHeaders) return false;
            g.at += kHeaderFixed + read_le16(h + 28) + read_le16(h + 30) + read_le16(h + 32);
            ++g.headers;
            settle_before(g, g.at);
            if (g.members.empty()) return true;
            if (!queue_.empty() && queue_.top().first <= g.at) {
                queue_.push({g.at, index});
                return true;
            }
        }
    }

    const std::vector<DirectoryClaim>& claims_;
    std::vector<bool>& answers_;
    WalkCost& cost_;
    ForwardReader reader_;
    std::vector<Group> groups_;
    std::priority_queue<Waiting, std::vector<Waiting>, std::greater<Waiting>> queue_;
};

bool first_signature_at(int fd, std::uint64_t offset, WalkCost& cost) {
    unsigned char s[4];
    ++cost.reads;
    cost.bytes_read += sizeof s;
    return read_exactly(fd, offset, s, sizeof s) && std::memcmp(s, kSigCd, 4) == 0;
}

}  // namespace

Walked walk_directories(int fd, std::uint64_t file_size, const std::vector<DirectoryClaim>& claims,
                        std::vector<bool>& answers, WalkCost& cost) {
    answers.assign(claims.size(), false);
    std::uint64_t limit = 0;
    for (const DirectoryClaim& claim : claims)
        if (!claim.first_signature_only) limit = std::max(limit, claim.end);
    Walks walks(fd, claims, answers, cost, std::min(limit, file_size));
    for (std::size_t i = 0; i < claims.size(); ++i) {
        if (claims[i].first_signature_only) {
            answers[i] = first_signature_at(fd, claims[i].start, cost);
        } else {
            walks.begin(i);
        }
    }
    return walks.run();
}

}  // namespace zum::pkzip
