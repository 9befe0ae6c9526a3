/*
 * Gives a class the read side of a list by forwarding each operation to the vector its delegate()
 * returns. Nothing is cached here, so each call asks delegate() again, and whatever that throws
 * reaches the caller, even from length() or isEmpty().
 */
#pragma once
// Read-only list operations answered from a delegate list that the derived
// class computes (Derived::delegate()).
#include <algorithm>
#include <functional>
#include <vector>

namespace record_store {

template<typename Derived, typename E>
class DelegatingListViewMixin
{
public:
    qsizetype length() const { return qsizetype(self().delegate().size()); }
    bool isEmpty() const { return self().delegate().empty(); }
    bool isNotEmpty() const { return !isEmpty(); }
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and
    // is caught too.
    const E &elementAt(qsizetype i) const { return self().delegate().at(size_t(i)); }
    const E &operator[](qsizetype i) const { return elementAt(i); }
    // Like last(), needs a non-empty list.
    const E &first() const { return self().delegate().front(); }
    const E &last() const { return self().delegate().back(); }
    bool contains(const E &e) const
    {
        const auto &d = self().delegate();
        return std::find(d.begin(), d.end(), e) != d.end();
    }
    bool any(const std::function<bool(const E &)> &test) const
    {
        const auto &d = self().delegate();
        return std::any_of(d.begin(), d.end(), test);
    }
    std::vector<E> where(const std::function<bool(const E &)> &test) const
    {
        std::vector<E> out;
        for (const auto &e : self().delegate())
            if (test(e))
                out.push_back(e);
        return out;
    }
    std::vector<E> operator+(const std::vector<E> &other) const
    {
        // Works on a copy, so the delegate stays unchanged.
        std::vector<E> out = self().delegate();
        out.insert(out.end(), other.begin(), other.end());
        return out;
    }

private:
    // Valid only when Derived is the class that inherits from this mixin.
    const Derived &self() const { return static_cast<const Derived &>(*this); }
};

} // namespace record_store
