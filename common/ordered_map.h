// An insertion-ordered map from text keys to values, with hashed look-up: the library and the
// card store both keep their members in the order they were first stored.
#pragma once

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

namespace tunelot {

template <class V>
class OrderedMap {
public:
    using Item = std::pair<QString, V>;

    V* find(const QString& key)
    {
        auto it = index_.constFind(key);
        return it == index_.constEnd() ? nullptr : &items_[static_cast<size_t>(*it)].second;
    }
    const V* find(const QString& key) const
    {
        auto it = index_.constFind(key);
        return it == index_.constEnd() ? nullptr : &items_[static_cast<size_t>(*it)].second;
    }
    bool contains(const QString& key) const { return index_.contains(key); }

    // Stores value under key; an existing key keeps its place and gets the new value.
    V& insert_or_assign(const QString& key, V value)
    {
        if (V* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        index_.insert(key, static_cast<qsizetype>(items_.size()));
        items_.emplace_back(key, std::move(value));
        return items_.back().second;
    }

    // The value under key, default-made and appended when the key is new.
    V& operator[](const QString& key)
    {
        if (V* existing = find(key))
            return *existing;
        return insert_or_assign(key, V {});
    }

    bool erase(const QString& key)
    {
        auto it = index_.constFind(key);
        if (it == index_.constEnd())
            return false;
        items_.erase(items_.begin() + *it);
        reindex();
        return true;
    }

    void clear()
    {
        items_.clear();
        index_.clear();
    }
    void reserve(size_t n)
    {
        items_.reserve(n);
        index_.reserve(static_cast<qsizetype>(n));
    }

    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    QStringList keys() const
    {
        QStringList out;
        out.reserve(static_cast<qsizetype>(items_.size()));
        for (const auto& item : items_)
            out.append(item.first);
        return out;
    }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    bool operator==(const OrderedMap& other) const { return items_ == other.items_; }

private:
    void reindex()
    {
        index_.clear();
        for (size_t i = 0; i < items_.size(); ++i)
            index_.insert(items_[i].first, static_cast<qsizetype>(i));
    }

    std::vector<Item> items_;
    QHash<QString, qsizetype> index_;
};

} // namespace tunelot
