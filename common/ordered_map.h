// An insertion-ordered map from text keys to values, with hashed look-up: the library and the
// card store both keep their members in the order they were first stored. Copies share their
// members until one of them changes (the members are held in Qt's implicitly shared list), so
// handing a store of tens of thousands of cards to the writer's thread costs next to nothing,
// and the first change after it copies only what it changes.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <utility>

namespace tunelot {

template <class V> class OrderedMap
{
public:
    using Item = std::pair<QString, V>;

    V* find(const QString& key)
    {
        auto it = index_.constFind(key);
        return it == index_.constEnd() ? nullptr : &items_[*it].second;
    }
    const V* find(const QString& key) const
    {
        auto it = index_.constFind(key);
        return it == index_.constEnd() ? nullptr : &items_.at(*it).second;
    }
    bool contains(const QString& key) const { return index_.contains(key); }

    // Stores value under key; an existing key keeps its place and gets the new value.
    V& insert_or_assign(const QString& key, V value)
    {
        if (V* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        index_.insert(key, items_.size());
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

    // Erases every key of `keys` in one pass; how many were there.
    template <class Keys> size_t erase_all(const Keys& keys)
    {
        const qsizetype before = items_.size();
        items_.removeIf([&](const auto& item) { return keys.contains(item.first); });
        if (items_.size() != before)
            reindex();
        return static_cast<size_t>(before - items_.size());
    }

    void clear()
    {
        items_.clear();
        index_.clear();
    }
    void reserve(size_t n)
    {
        items_.reserve(static_cast<qsizetype>(n));
        index_.reserve(static_cast<qsizetype>(n));
    }

    size_t size() const { return static_cast<size_t>(items_.size()); }
    bool empty() const { return items_.empty(); }
    QStringList keys() const
    {
        QStringList out;
        out.reserve(items_.size());
        for (const auto& item : items_)
            out.append(item.first);
        return out;
    }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.cbegin(); }
    auto end() const { return items_.cend(); }

    bool operator==(const OrderedMap& other) const { return items_ == other.items_; }

private:
    void reindex()
    {
        index_.clear();
        for (qsizetype i = 0; i < items_.size(); ++i)
            index_.insert(items_.at(i).first, i);
    }

    QList<Item> items_;
    QHash<QString, qsizetype> index_;
};

} // namespace tunelot
