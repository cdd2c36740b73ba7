# The session owner.
ravok_room_sources(auth_bloc.cpp auth_bloc.h auth_log.h auth_state.h)
