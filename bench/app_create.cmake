# app_create_bench: App::Create of a new name against the file work it cannot avoid (the
# heartbeat folder with create, and creating the empty heartbeat file), and the heartbeat job
# that runs after App::Create has returned.
add_executable(app_create_bench ${CMAKE_CURRENT_LIST_DIR}/app_create_bench.cpp)
target_link_libraries(app_create_bench PRIVATE cairn_app)
