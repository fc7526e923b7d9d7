// An unbounded single-producer single-consumer channel whose consumer never allocates, frees,
// locks or waits: a linked list of nodes that only the producer allocates.
//
// The list always holds one consumed node (the consumer's `tail_`). The producer links new nodes
// after `head_`; the consumer follows the links and moves `tail_` forward. Nodes the consumer
// has moved past (from `first_` up to, not including, `tail_`) are consumed: the producer takes
// them back for reuse before it allocates a new one. So storage returns to the producer thread
// without the consumer freeing anything, and the list's memory is released by the destructor,
// which runs on the thread that drops the last owner (the main thread).
#pragma once

#include <atomic>

namespace nivora::shell {

template <class T>
class OverflowChannel {
  public:
    OverflowChannel() {
        Node* const sentinel = new Node;
        head_ = first_ = tail_copy_ = sentinel;
        tail_.store(sentinel, std::memory_order_relaxed);
    }

    ~OverflowChannel() {
        Node* node = first_;
        while (node != nullptr) {
            Node* const next = node->next.load(std::memory_order_relaxed);
            delete node;
            node = next;
        }
    }

    OverflowChannel(const OverflowChannel&) = delete;
    OverflowChannel& operator=(const OverflowChannel&) = delete;

    // [producer thread] Never blocks; allocates a node only when no consumed one is free.
    void push(const T& value) {
        Node* const node = obtain_node();
        node->value = value;
        node->next.store(nullptr, std::memory_order_relaxed);
        head_->next.store(node, std::memory_order_release);
        head_ = node;
    }

    // [consumer thread] False when nothing is waiting. Wait-free; no allocation, no free.
    bool try_pop(T& out) {
        Node* const tail = tail_.load(std::memory_order_relaxed);
        Node* const next = tail->next.load(std::memory_order_acquire);
        if (next == nullptr) return false;
        out = next->value;
        tail_.store(next, std::memory_order_release);
        return true;
    }

  private:
    struct Node {
        // Written by the producer (release when linking a node in), read by the consumer
        // (acquire) and by the producer itself when reusing nodes.
        std::atomic<Node*> next{nullptr};
        T value{};
    };

    Node* obtain_node() {
        if (first_ == tail_copy_) tail_copy_ = tail_.load(std::memory_order_acquire);
        if (first_ == tail_copy_) return new Node;
        Node* const node = first_;
        first_ = node->next.load(std::memory_order_relaxed);
        return node;
    }

    // The last node the consumer took. Written by the consumer (release, after reading the node's
    // value), read by the producer (acquire) to learn which nodes it may reuse.
    alignas(128) std::atomic<Node*> tail_;

    // Producer only.
    alignas(128) Node* head_; // the newest node
    Node* first_;             // the oldest node, consumed when it differs from tail_copy_
    Node* tail_copy_;         // the producer's last look at tail_
};

} // namespace nivora::shell
