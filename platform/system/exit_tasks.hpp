#pragma once

#include <functional>

// Work that must be done however the program ends on purpose (the exit button, a termination signal, the loss of its
// display): the process ends by _exit, with other threads still running, so nothing else is torn down.
namespace inkvane::system {

// Adds a task to run before the process ends. Thread-safe.
void addExitTask(std::function<void()> task);

// Runs the tasks, in the order they were added, on the thread that ends the process. Each runs once, however often
// this is called; a task that throws does not keep the others from running.
void runExitTasks();

} // namespace inkvane::system
