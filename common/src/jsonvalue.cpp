#include "common/jsonvalue.h"
#include "common/numbers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace jsonv {
namespace {

using Members = std::vector<std::pair<const std::string, Json>>;

Members& membersOf(Json& object) { return static_cast<Members&>(object.get_ref<Json::object_t&>()); }

// Builds the document itself instead of using nlohmann's callback parser: that one keeps the last
// duplicate, and looking keys up in an ordered object is linear, which a hostile text with many keys
// would turn quadratic. Objects at one depth mostly repeat the keys of the object before them (the
// elements of a template, the columns of a table), so an object first follows that one's keys: a key
// equal to the one at the same place there is new, since they were all different. From the first key
// that differs on, the object finds the keys it has seen through a small hash table of member places,
// which the builder keeps from one object to the next.
class FirstKeyWinsBuilder {
public:
    explicit FirstKeyWinsBuilder(Json& root) : root_(root) {}

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool v) { return scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return scalar(Json(v)); }
    bool string(std::string& v) { return scalar(Json(std::move(v))); }
    bool binary(Json::binary_t&) { return scalar(Json(nullptr)); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k)
    {
        if (skipping_ > 0)
            return true;
        Frame& frame = stack_[depth_ - 1];
        if (frame.isNew(k))
            frame.pendingKey = std::move(k);
        else
            skipNext_ = true;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Frame {
        Json* node = nullptr;
        // The members of the object closed last at this depth, which the open one follows while
        // `inStep`. They live on the heap behind their value and stay there while the tree is
        // built, unless an object around them copies its members: then the frame forgets them.
        const Members* previous = nullptr;
        bool inStep = false;
        // Open addressing over the object's members: 0 is a free slot, else the member's place + 1.
        std::vector<uint32_t> places;
        uint32_t used = 0;
        std::string pendingKey;

        void reset(Json* n)
        {
            node = n;
            inStep = previous != nullptr;
            if (used > 0)
                std::fill(places.begin(), places.end(), 0u);
            used = 0;
            pendingKey.clear();
            // Room for the members the object before had (and a few more), so that the members are
            // not copied as the list grows: a member's key is const and so cannot be moved.
            if (previous && n->is_object())
                membersOf(*n).reserve(previous->size() + previous->size() / 8 + 2);
        }

        // True when the members were copied to a smaller place, objects within them too.
        bool closed()
        {
            if (!node->is_object())
                return false;
            Members& members = membersOf(*node);
            previous = &members;
            // An object far smaller than the one before keeps no room it was given for that one.
            if (2 * members.size() >= members.capacity())
                return false;
            members.shrink_to_fit();
            return true;
        }

        static size_t hashOf(std::string_view k) { return std::hash<std::string_view>()(k); }

        // Whether the object lacks the key; when it does, the key's member is the next one added.
        bool isNew(std::string_view k)
        {
            const Members& members = membersOf(*node);
            if (inStep) {
                if (members.size() < previous->size() && (*previous)[members.size()].first == k)
                    return true;
                // Out of step: the table takes over, with every member so far.
                inStep = false;
                used = static_cast<uint32_t>(members.size());
                rebuild(std::max<size_t>(16, std::bit_ceil(2 * (members.size() + 1))));
            }
            if (2 * (used + 1) > places.size())
                rebuild(std::max<size_t>(16, 2 * places.size()));
            const size_t mask = places.size() - 1;
            for (size_t i = hashOf(k) & mask;; i = (i + 1) & mask) {
                if (places[i] == 0) {
                    places[i] = static_cast<uint32_t>(members.size()) + 1;
                    ++used;
                    return true;
                }
                if (members[places[i] - 1].first == k)
                    return false;
            }
        }

        // Puts every member into a table of `size` slots (a power of two).
        void rebuild(size_t size)
        {
            const Members& members = membersOf(*node);
            std::fill(places.begin(), places.end(), 0u);
            if (places.size() < size)
                places.resize(size, 0u);
            const size_t mask = places.size() - 1;
            for (size_t m = 0; m < members.size(); ++m) {
                size_t i = hashOf(members[m].first) & mask;
                while (places[i] != 0)
                    i = (i + 1) & mask;
                places[i] = static_cast<uint32_t>(m) + 1;
            }
        }
    };

    // Whether the value now starting belongs to a skipped key (and so is dropped).
    bool dropValue()
    {
        if (skipping_ > 0)
            return true;
        if (skipNext_) {
            skipNext_ = false;
            return true;
        }
        return false;
    }

    Json* place(Json&& value)
    {
        if (depth_ == 0) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& frame = stack_[depth_ - 1];
        if (frame.node->is_array()) {
            frame.node->push_back(std::move(value));
            return &frame.node->back();
        }
        // The key is known to be new, so append without the ordered map's linear search.
        Members& members = membersOf(*frame.node);
        // Growing copies the members, objects within them too: deeper frames forget theirs.
        if (members.size() == members.capacity())
            forgetPrevious(depth_);
        members.emplace_back(std::move(frame.pendingKey), std::move(value));
        return &members.back().second;
    }

    bool scalar(Json&& value)
    {
        if (!dropValue())
            place(std::move(value));
        return true;
    }

    bool open(Json::value_t kind)
    {
        if (dropValue()) {
            ++skipping_;
            return true;
        }
        Json* node = place(Json(kind));
        // Frames stay for the next object at the same depth, with their tables.
        if (depth_ == stack_.size())
            stack_.emplace_back();
        stack_[depth_++].reset(node);
        return true;
    }

    bool close()
    {
        if (skipping_ > 0) {
            --skipping_;
        } else if (stack_[--depth_].closed()) {
            forgetPrevious(depth_ + 1);
        }
        return true;
    }

    // Frames from `depth` down no longer follow an object: the one they followed may have moved.
    void forgetPrevious(size_t depth)
    {
        for (size_t d = depth; d < stack_.size(); ++d)
            stack_[d].previous = nullptr;
    }

    Json& root_;
    std::vector<Frame> stack_;
    size_t depth_ = 0;
    int skipping_ = 0;
    bool skipNext_ = false;
};

} // namespace

bool parseFirstKeyWins(std::string_view text, Json& out)
{
    Json root;
    FirstKeyWinsBuilder builder(root);
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        return false;
    out = std::move(root);
    return true;
}

std::string text(const Json& value, Booleans booleans)
{
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::number_integer:
        return std::to_string(value.get<long long>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<unsigned long long>());
    case Json::value_t::number_float:
        return num::format(value.get<double>());
    case Json::value_t::boolean:
        if (booleans == Booleans::Digits)
            return value.get<bool>() ? "1" : "0";
        return value.get<bool>() ? "True" : "False";
    case Json::value_t::array:
    case Json::value_t::object:
        return value.dump();
    default:
        return {};
    }
}

std::string memberText(const Json& object, std::string_view key, Booleans booleans)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it == object.end() ? std::string() : text(*it, booleans);
}

std::optional<long long> wholeNumber(const Json& value)
{
    // nlohmann counts an unsigned number as an integer too: ask for it first.
    if (value.is_number_unsigned()) {
        const unsigned long long u = value.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return static_cast<long long>(u);
    }
    if (value.is_number_integer())
        return value.get<long long>();
    if (value.is_number_float())
        return num::wholeValue(value.get<double>());
    if (value.is_string())
        return num::parseInt(value.get_ref<const std::string&>());
    return std::nullopt;
}

} // namespace jsonv
