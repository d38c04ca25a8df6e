// The library's index-linked list.
//
// A doubly linked list kept in one growable array of nodes. Elements are
// addressed by `ListId`, the index of their node: an id stays valid while the
// element lives, even when the array is reallocated, and is reused after the
// element is erased (the most recently freed node first). Frames, pings, key
// listeners and the OpenGL registries keep ids, never element addresses.
#ifndef ORBO_LIST_H
#define ORBO_LIST_H

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "Orbo/Base.h"

// The node index of a list element; 0 is the null id.
class ListId {
 public:
  ListId() : index_(0) {}
  explicit ListId(int index) : index_(index) {}

  // The node index (0 for the null id).
  int GetIndex() const { return index_; }
  bool IsNull() const { return index_ == 0; }

  bool operator==(const ListId& other) const { return index_ == other.index_; }
  bool operator!=(const ListId& other) const { return index_ != other.index_; }
  bool operator<(const ListId& other) const { return index_ < other.index_; }

 private:
  int index_;
};

template <class T>
class List {
 private:
  struct Node {
    T value;
    int prev;  // 0 = no previous element; -1 marks a free node
    int next;  // 0 = no next element (for free nodes: the next free node)
  };

 public:
  // Bidirectional iterator over the elements in list order. It holds the list
  // and an id, so it survives reallocation; erasing the element it points at
  // invalidates it.
  template <class ListType, class ValueType>
  class IteratorBase {
   public:
    typedef std::bidirectional_iterator_tag iterator_category;
    typedef ValueType value_type;
    typedef std::ptrdiff_t difference_type;
    typedef ValueType* pointer;
    typedef ValueType& reference;

    IteratorBase() : list_(nullptr), index_(0) {}
    IteratorBase(ListType* list, int index) : list_(list), index_(index) {}
    // Lets a mutable iterator convert to a const one.
    template <class L, class V>
    IteratorBase(const IteratorBase<L, V>& other) : list_(other.list_), index_(other.index_) {}

    ValueType& operator*() const { return list_->nodes_[index_].value; }
    ValueType* operator->() const { return &list_->nodes_[index_].value; }
    // The id of the element the iterator points at (null at the end).
    ListId GetId() const { return ListId(index_); }

    IteratorBase& operator++() {
      index_ = list_->nodes_[index_].next;
      return *this;
    }
    IteratorBase operator++(int) {
      IteratorBase old = *this;
      ++*this;
      return old;
    }
    // Decrementing the end iterator gives the last element.
    IteratorBase& operator--() {
      index_ = list_->nodes_[index_].prev;
      return *this;
    }
    IteratorBase operator--(int) {
      IteratorBase old = *this;
      --*this;
      return old;
    }
    template <class L, class V>
    bool operator==(const IteratorBase<L, V>& other) const {
      return index_ == other.index_;
    }
    template <class L, class V>
    bool operator!=(const IteratorBase<L, V>& other) const {
      return index_ != other.index_;
    }

   private:
    template <class L, class V>
    friend class IteratorBase;
    ListType* list_;
    int index_;
  };

  typedef IteratorBase<List, T> iterator;
  typedef IteratorBase<const List, const T> const_iterator;

  List() { Reset(); }

  // The number of elements.
  int size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Appends a copy of value after the last element and returns its id.
  ListId push_back(const T& value) {
    int index = TakeFreeNode();
    nodes_[index].value = value;
    LinkLast(index);
    return ListId(index);
  }
  ListId push_back(T&& value) {
    int index = TakeFreeNode();
    nodes_[index].value = std::move(value);
    LinkLast(index);
    return ListId(index);
  }

  // Unlinks the element and puts its node at the head of the free list. The
  // stored value is reset to T() so that it releases what it holds.
  void erase(ListId id) {
    int index = id.GetIndex();
    ASSERT(IsValid(id));
    Node& node = nodes_[index];
    nodes_[node.prev].next = node.next;
    nodes_[node.next].prev = node.prev;
    node.value = T();
    node.prev = -1;
    node.next = free_head_;
    free_head_ = index;
    size_--;
  }

  // Removes every element and frees the node array (only the sentinel stays).
  void clear() { Reset(); }

  // True when id names a live element of this list.
  bool IsValid(ListId id) const {
    int index = id.GetIndex();
    return index > 0 && index < static_cast<int>(nodes_.size()) && nodes_[index].prev >= 0;
  }

  // The element with the given id; the id must be valid.
  T& operator[](ListId id) {
    ASSERT(IsValid(id));
    return nodes_[id.GetIndex()].value;
  }
  const T& operator[](ListId id) const {
    ASSERT(IsValid(id));
    return nodes_[id.GetIndex()].value;
  }

  // Id-based walking; each returns the null id past either end.
  ListId GetFirst() const { return ListId(nodes_[0].next); }
  ListId GetLast() const { return ListId(nodes_[0].prev); }
  ListId GetNext(ListId id) const {
    ASSERT(IsValid(id));
    return ListId(nodes_[id.GetIndex()].next);
  }
  ListId GetPrev(ListId id) const {
    ASSERT(IsValid(id));
    return ListId(nodes_[id.GetIndex()].prev);
  }

  T& front() { return (*this)[GetFirst()]; }
  const T& front() const { return (*this)[GetFirst()]; }
  T& back() { return (*this)[GetLast()]; }
  const T& back() const { return (*this)[GetLast()]; }

  iterator begin() { return iterator(this, nodes_[0].next); }
  iterator end() { return iterator(this, 0); }
  const_iterator begin() const { return const_iterator(this, nodes_[0].next); }
  const_iterator end() const { return const_iterator(this, 0); }

  // Number of nodes allocated besides the sentinel.
  int GetCapacity() const { return static_cast<int>(nodes_.size()) - 1; }

 private:
  void Reset() {
    std::vector<Node>().swap(nodes_);
    nodes_.push_back(Node{T(), 0, 0});
    free_head_ = 0;
    size_ = 0;
  }

  // Pops the free head, growing the array when no free node is left.
  int TakeFreeNode() {
    if (free_head_ == 0) {
      int capacity = size_ == 0 ? 10 : 2 * size_;
      nodes_.resize(capacity + 1);
      for (int i = size_ + 1; i <= capacity; i++) {
        nodes_[i].prev = -1;
        nodes_[i].next = i < capacity ? i + 1 : 0;
      }
      free_head_ = size_ + 1;
    }
    int index = free_head_;
    free_head_ = nodes_[index].next;
    return index;
  }

  void LinkLast(int index) {
    int last = nodes_[0].prev;
    nodes_[index].prev = last;
    nodes_[index].next = 0;
    nodes_[last].next = index;
    nodes_[0].prev = index;
    size_++;
  }

  std::vector<Node> nodes_;  // node 0 is the sentinel
  int free_head_;            // first free node, 0 = none
  int size_;
};

#endif  // ORBO_LIST_H
