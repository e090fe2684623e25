# Scheduler: wake-up latency against a bare semaphore hand-off, and idle wake-ups of the worker.
# Reads the worker's context-switch count from /proc, so native Linux only.
if(NOT WIN32)
  add_executable(scheduler_bench ${CMAKE_CURRENT_LIST_DIR}/scheduler_bench.cpp)
  target_link_libraries(scheduler_bench PRIVATE cairn_scheduler)
endif()
