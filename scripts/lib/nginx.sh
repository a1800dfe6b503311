# Serves a folder with nginx on a free port of 127.0.0.1, with a config of its
# own (no system service is touched).
#   start_nginx ROOT WORKDIR   sets NGINX_PORT; the access log is WORKDIR/access.log
#   stop_nginx WORKDIR
# NGINX_LIMIT_RATE (for example 150k) slows every response down, for showing
# a download in progress.

start_nginx() {
  local root=$1 work=$2
  mkdir -p "$work/tmp"
  # nginx's workers run as another user: they must be able to read the tree.
  chmod -R a+rX "$root"
  local dir=$root
  while [ "$dir" != / ]; do chmod a+x "$dir" 2>/dev/null || true; dir=$(dirname "$dir"); done
  for _ in 1 2 3 4 5; do
    NGINX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    cat > "$work/nginx.conf" <<CONF
daemon on;
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
  access_log $work/access.log;
  default_type application/octet-stream;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  ${NGINX_LIMIT_RATE:+limit_rate $NGINX_LIMIT_RATE;}
  server { listen 127.0.0.1:$NGINX_PORT; root $root; }
}
CONF
    if nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null; then return 0; fi
  done
  echo "nginx would not start; see $work/error.log" >&2
  return 1
}

stop_nginx() {
  local work=$1
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
}
