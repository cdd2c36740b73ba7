#The upload resumer, and the acknowledgements a background push handler sends on a socket of its own.
ravok_room_sources(background_acks.cpp background_acks.h upload_resumer.cpp upload_resumer.h)
