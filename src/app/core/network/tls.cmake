# How the service's TLS peer is checked: the trust store of the HTTP client and the socket.
ravok_room_sources(service_tls.cpp service_tls.h)
