#pragma once
// The three local caches the console sizes and empties. Each entry gives the
// size of its box file (nothing when the box has no file) and empties the
// box, stopping its synchronisation first. The product and customer caches
// are filled in by default; the order history cache is wired by the
// application once its store exists.
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

struct ConsoleCacheOps
{
    std::function<QCoro::Task<std::optional<qint64>>()> size;
    std::function<QCoro::Task<>()> clear;
};

struct ConsoleCaches
{
    ConsoleCacheOps products;
    ConsoleCacheOps orders;
    ConsoleCacheOps customers;

    // The process-wide set the console uses.
    static ConsoleCaches &current();
    // The product and customer repositories with their synchronisation stop.
    static ConsoleCacheOps productCache();
    static ConsoleCacheOps orderCache();
    static ConsoleCacheOps customerCache();
};
