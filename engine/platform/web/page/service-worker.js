// Offline play, and a start that never waits on the network once the game is kept: every file
// of one build is kept in a cache named after the build, and requests are answered from it
// first (the network only for what it lacks). The browser looks for a new worker in the
// background; a new build's worker fills its own cache and waits until the page, which has
// every file of its own build loaded by then, lets it take over, so no start ever mixes two
// builds' files. Caches of older builds are removed when it does.
const VERSION = '@VERSION@';
const CACHE = 'emberchef-' + VERSION;
const FILES = @FILES@;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    // Asked again of the server, which answers "not modified" for what the page has just
    // loaded, so a first visit does not download the game twice.
    return cache.addAll(FILES.map(function (file) { return new Request(file, { cache: 'no-cache' }); }));
  }));
});

self.addEventListener('message', function (event) {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) { return name.startsWith('emberchef') && name !== CACHE; })
      .map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(request, { ignoreSearch: true });
  }).then(function (cached) {
    return cached || fetch(request);
  }));
});
