// Keeps the page's files, so that the game opens and plays without a connection. The build
// writes the list of files and their version below; a new build is a new cache, and the old
// one goes once the new worker takes over. It waits until no tab runs the old page, so that a
// game in progress never gets files of another build (the sound worklet is fetched again
// whenever the audio reopens).
'use strict';

const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'dimmelborg-' + VERSION;

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
                  .then((names) => Promise.all(names.filter((n) => n.startsWith('dimmelborg-') &&
                                                               n !== CACHE)
                                                   .map((n) => caches.delete(n))))
                  .then(() => self.clients.claim()));
});

// The page's own files from the cache (the address with its query is the page itself); the
// network for anything else.
self.addEventListener('fetch', (e) => {
  if (e.request.method !== 'GET') return;
  const url = new URL(e.request.url);
  if (url.origin !== location.origin) return;
  e.respondWith(caches.open(CACHE).then(async (c) => {
    const hit = await c.match(e.request, {ignoreSearch: true});
    return hit || fetch(e.request);
  }));
});
