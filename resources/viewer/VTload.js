/* The tour viewer: shows the six cube faces named by VTconfig as images placed with CSS 3D
 * transforms, the camera at the cube's centre. Works from file:// and over a web server, with
 * drag (and a flick that coasts), wheel, arrow keys, touch (one finger turns, two fingers
 * zoom), fullscreen (button or F), the phone's gyroscope on request, and a slow turn after a
 * while idle.
 *
 * Beside VTConfig.js a tour may hold js/VTdetail.js (var VTdetail), which the publish writes:
 * the cube as tiles in levels up to the panorama's own detail, the box the photos cover, and
 * whether the zoom and the view are to be bounded by them. Without it the viewer shows the
 * faces alone, as the configuration says.
 *
 * Conventions: pan 0 looks at the panorama's middle column (face 2, "left") and grows to the
 * right; tilt > 0 looks down; fov is vertical, in degrees. VTmin/VTmax bound the visible
 * window; a pan window whose minimum lies above its maximum crosses +-180. */
(function () {
  'use strict';

  var SMALL_SCREEN = 600;          // CSS px: the shorter side of phones
  var IDLE_BEFORE_TURNING = 20000; // ms without input before the view starts turning by itself
  var TURN_SPEED = 0.004;          // deg per ms of that turn
  var COAST_TIME = 350;            // ms: how quickly a flick's turn dies away
  var FACES_ENLARGED = 1.25;       // the most the faces are enlarged before tiles take over
  var MAX_COAST = 0.3;             // deg per ms: the fastest a flick sets the view coasting

  // The folder of this script, for the detail file beside it.
  var scriptBase = (function () {
    var s = document.currentScript;
    var src = s && s.getAttribute('src');
    if (!src) return 'js/';
    var cut = src.lastIndexOf('/');
    return cut < 0 ? '' : src.slice(0, cut + 1);
  })();

  // A page without a viewport is laid out 980 px wide on a phone, which makes it look like a
  // desktop; the tour fills the screen, so it takes the device's width.
  (function () {
    if (document.querySelector('meta[name="viewport"]')) return;
    var meta = document.createElement('meta');
    meta.name = 'viewport';
    meta.content = 'width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no';
    (document.head || document.documentElement).appendChild(meta);
  })();

  function num(value, fallback) {
    var v = parseFloat(value);
    return isFinite(v) ? v : fallback;
  }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }
  function wrap180(a) { a = ((a + 180) % 360 + 360) % 360 - 180; return a === -180 ? 180 : a; }
  function rad(d) { return d * Math.PI / 180; }
  function deg(r) { return r * 180 / Math.PI; }
  function now() { return (window.performance && performance.now) ? performance.now() : Date.now(); }

  // A relative URL with every path segment percent-encoded ("#" and "%" in names survive).
  function encodePath(path) {
    return String(path).split('/').map(encodeURIComponent).join('/');
  }

  function attributes(node) { return (node && node.attributes) || {}; }

  // The placement of face k: its local x (right), y (down) and normal (toward the camera) as
  // directions in CSS space (x right, y down, z toward the viewer), and its centre.
  function faceFrame(k, half) {
    if (k < 4) {
      var lon = k * Math.PI / 2, s = Math.sin(lon), c = Math.cos(lon);
      return { x: [-c, 0, -s], y: [0, 1, 0], z: [s, 0, -c], t: [-s * half, 0, c * half] };
    }
    if (k === 4) return { x: [-1, 0, 0], y: [0, 0, 1], z: [0, 1, 0], t: [0, -half, 0] };
    return { x: [-1, 0, 0], y: [0, 0, -1], z: [0, -1, 0], t: [0, half, 0] };
  }

  function matrix3d(f) {
    var m = [f.x[0], f.x[1], f.x[2], 0,
             f.y[0], f.y[1], f.y[2], 0,
             f.z[0], f.z[1], f.z[2], 0,
             f.t[0], f.t[1], f.t[2], 1];
    return 'matrix3d(' + m.map(function (v) { return Math.abs(v) < 1e-12 ? 0 : v; }).join(',') + ')';
  }

  // A direction of cube space as the camera sees it: the rotations of setView's transform,
  // rotateX(-tilt) after rotateY(pan). The camera looks along -z.
  function toCamera(p, pan, tilt) {
    var a = rad(pan), ca = Math.cos(a), sa = Math.sin(a);
    var x = p[0] * ca + p[2] * sa, z = -p[0] * sa + p[2] * ca, y = p[1];
    var b = rad(-tilt), cb = Math.cos(b), sb = Math.sin(b);
    return [x, y * cb - z * sb, y * sb + z * cb];
  }

  function unit(v) {
    var n = Math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) || 1;
    return [v[0] / n, v[1] / n, v[2] / n];
  }

  function loadDetail(done) {
    if (window.VTdetail !== undefined) { done(window.VTdetail); return; }
    var script = document.createElement('script');
    script.src = scriptBase + 'VTdetail.js';
    var finished = false;
    function end() {
      if (finished) return;
      finished = true;
      done(window.VTdetail || null);
    }
    script.onload = script.onerror = end;
    document.head.appendChild(script);
  }

  function Viewer(config, detail) {
    var vt = config.VT;
    var pano = vt.PanoramaSet.Panorama[0];
    var port = attributes(vt.SystemInfo.ViewerPort);
    // By the screen, not the layout: a phone turned sideways is still a phone.
    var screenSide = Math.min(window.screen.width || window.innerWidth,
                              window.screen.height || window.innerHeight);
    this.small = screenSide < SMALL_SCREEN;
    var set = this.small ? pano.VTimages.VTmoblie : pano.VTimages.VTpc;
    this.faceSize = this.small ? 500 : 1000;
    this.faceUrls = set.VTimage.map(function (f) { return encodePath(attributes(f).VTpath); });
    this.previewUrl = pano.VTpreview ? encodePath(attributes(pano.VTpreview).VTpath) : '';
    this.detail = detail || {};

    var prop = pano.PanoPoperty || {};
    function view(name, pan, tilt, fov) {
      var a = attributes(prop[name]);
      return { pan: num(a.VTpan, pan), tilt: num(a.VTtilt, tilt), fov: num(a.VTfov, fov) };
    }
    this.min = view('VTmin', -180, -90, 10);
    this.max = view('VTmax', 180, 90, 120);
    var init = view('VTinit', 0, 0, 70);
    var cover = this.detail.coverage;
    if (cover) {
      // The tour's own limits were left open: the photos' box bounds the view instead.
      this.min.pan = num(cover.panMin, this.min.pan);
      this.max.pan = num(cover.panMax, this.max.pan);
      this.min.tilt = num(cover.tiltMin, this.min.tilt);
      this.max.tilt = num(cover.tiltMax, this.max.tilt);
    }
    this.min.fov = clamp(this.min.fov, 1, 170);
    this.max.fov = clamp(Math.max(this.max.fov, this.min.fov), 1, 170);

    var tiles = this.detail.tiles;
    this.levels = tiles && tiles.levels ? tiles.levels.slice().sort(function (a, b) { return a - b; }) : [];
    this.tileSize = tiles ? num(tiles.size, 512) : 512;
    this.tilePath = tiles ? String(tiles.path || '') : '';
    this.tileExt = tiles ? String(tiles.ext || 'jpg') : 'jpg';
    this.tileAt = {};     // key -> img element
    this.levelMarks = {}; // level -> the node its tiles are placed before, to keep finer on top

    // The start view is only drawn once the style sheet has given the viewer its size: the
    // perspective and the limits depend on it.
    this.pan = init.pan;
    this.tilt = init.tilt;
    this.fov = init.fov;
    this.start = init;
    this.lastInput = now();
    this.build(port, attributes(port.WinInfo));
    this.bindInput();
    this.watchIdle();
  }

  Viewer.prototype.build = function (port, win) {
    var doc = document;
    var self = this, pending = 7; // the style sheet and six faces
    function arrived() { if (--pending === 0) self.loaded(); }

    var css = doc.createElement('link');
    css.rel = 'stylesheet';
    css.href = this.small ? 'css/iphone.css' : 'css/ipad.css';
    // A missing sheet still lets the tour open, if not in its intended layout.
    css.onload = css.onerror = function () {
      css.onload = css.onerror = null;
      self.sized = true;
      self.show(self.start.pan, self.start.tilt, self.start.fov);
      arrived();
    };
    doc.head.appendChild(css);

    var root = this.root = doc.createElement('div');
    root.id = 'VTviewport';
    root.tabIndex = 0;
    if (port.VTbgcolor) root.style.backgroundColor = port.VTbgcolor;
    this.cube = doc.createElement('div');
    this.cube.className = 'VTcube';
    root.appendChild(this.cube);

    var size = this.faceSize, half = size / 2, rim = Math.round(size / 8);
    var placements = this.faceUrls.map(function (url, k) { return matrix3d(faceFrame(k, half)); });
    this.planes = [];
    this.previewPlanes = [];
    // The preview strip (six small faces side by side) is drawn first, beneath everything: it
    // arrives long before the faces and stands in for them until they do.
    if (this.previewUrl) {
      var preview = new Image();
      preview.onload = function () { self.previewed(); };
      preview.onerror = function () { self.previewed(); };
      preview.src = this.previewUrl;
      placements.forEach(function (placement, k) {
        var p = doc.createElement('div');
        p.className = 'VTface VTpreview';
        p.style.width = p.style.height = size + 'px';
        p.style.marginLeft = p.style.marginTop = -half + 'px';
        p.style.backgroundImage = 'url("' + self.previewUrl + '")';
        p.style.backgroundSize = '600% 100%';
        p.style.backgroundPosition = (k * 20) + '% 0';
        p.placement = placement;
        self.cube.appendChild(p);
        self.planes.push(p);
        self.previewPlanes.push(p);
      });
    }
    // Under the faces lies a second cube of the same faces, each grown by a rim that repeats
    // its edge pixels outward. The browser smooths the faces' edges against what lies beneath
    // them, so where two faces meet, or where it leaves a stray pixel uncovered, this picture
    // shows through instead of the page. The rim stays wider than a pixel on the screen even
    // in the widest view, where a face shrinks to a few dozen pixels.
    this.faceUrls.forEach(function (url, k) {
      var under = doc.createElement('div');
      under.className = 'VTface VTunder';
      under.style.width = under.style.height = size + 'px';
      under.style.marginLeft = under.style.marginTop = -(half + rim) + 'px';
      under.style.borderWidth = rim + 'px';
      under.style.borderImage = 'url("' + url + '") 1 fill / ' + rim + 'px stretch';
      under.placement = placements[k];
      self.cube.appendChild(under);
      self.planes.push(under);
    });
    this.faceUrls.forEach(function (url, k) {
      var img = doc.createElement('img');
      img.className = 'VTface';
      img.alt = '';
      img.draggable = false;
      img.style.width = img.style.height = size + 'px';
      img.style.marginLeft = img.style.marginTop = -half + 'px';
      img.placement = placements[k];
      img.onload = arrived;
      img.onerror = function () { self.failed(url); };
      img.src = url;
      self.cube.appendChild(img);
      self.planes.push(img);
    });
    // Each level's tiles go before the next finer level's mark, so the finest is drawn last.
    this.levels.forEach(function (level) {
      var mark = doc.createComment('tiles ' + level);
      self.cube.appendChild(mark);
      self.levelMarks[level] = mark;
    });
    this.tileEnd = doc.createComment('tiles end');
    this.cube.appendChild(this.tileEnd);

    var loading = this.loading = doc.createElement('div');
    loading.id = win.WinId || 'ShowWindow';
    loading.className = 'VTloading';
    if (win.zIndex) loading.style.zIndex = win.zIndex;
    var picture = doc.createElement('img');
    picture.alt = 'Loading';
    picture.src = encodePath(win.VTloadimg || 'VTimages/loading.gif');
    loading.appendChild(picture);
    root.appendChild(loading);

    this.buildControls(doc, root);
    doc.body.appendChild(root);

    window.addEventListener('resize', function () { self.show(self.pan, self.tilt, self.fov); });
  };

  // The buttons over the view: fullscreen always, the gyroscope where the device has one.
  Viewer.prototype.buildControls = function (doc, root) {
    var self = this;
    var bar = doc.createElement('div');
    bar.className = 'VTcontrols';
    function button(name, title, act) {
      var b = doc.createElement('button');
      b.type = 'button';
      b.className = 'VTcontrol ' + name;
      b.title = title;
      b.setAttribute('aria-label', title);
      b.addEventListener('click', function (e) { e.stopPropagation(); act(); });
      bar.appendChild(b);
      return b;
    }
    var d = doc.documentElement;
    if (d.requestFullscreen || d.webkitRequestFullscreen)
      this.fullscreenButton = button('VTfullscreen', 'Fullscreen (F)', function () { self.toggleFullscreen(); });
    var touch = ('ontouchstart' in window) || (navigator.maxTouchPoints || 0) > 0;
    if (touch && window.DeviceOrientationEvent)
      this.gyroButton = button('VTgyro', 'Turn with the phone', function () { self.toggleGyro(); });
    root.appendChild(bar);
  };

  Viewer.prototype.previewed = function () {
    if (this.shownPreview) return;
    this.shownPreview = true;
    if (!this.ready) this.loading.classList.add('VTpreviewing');
    window.VTpreviewShown = true;
  };

  Viewer.prototype.loaded = function () {
    this.loading.style.display = 'none';
    // Beneath the faces the preview is never seen again; every plane costs each frame.
    var preview = this.previewPlanes, cube = this.cube;
    this.planes = this.planes.filter(function (p) { return preview.indexOf(p) < 0; });
    preview.forEach(function (p) { cube.removeChild(p); });
    this.previewPlanes = [];
    this.root.classList.add('VTready');
    var self = this;
    // Ready once the faces have been laid out with the start view.
    window.requestAnimationFrame(function () {
      window.requestAnimationFrame(function () { window.VTready = true; self.ready = true; });
    });
  };

  Viewer.prototype.failed = function (url) {
    this.loading.classList.remove('VTpreviewing');
    this.loading.classList.add('VTfailed');
    this.loading.setAttribute('data-missing', decodeURIComponent(url));
    window.VTfailed = true;
  };

  Viewer.prototype.aspect = function () {
    return Math.max(1, this.root.clientWidth) / Math.max(1, this.root.clientHeight);
  };

  // The horizontal field of view for a vertical one, at the current window shape.
  Viewer.prototype.hfov = function (fov) {
    return 2 * deg(Math.atan(Math.tan(rad(fov) / 2) * this.aspect()));
  };

  Viewer.prototype.panWindow = function () {
    var lo = this.min.pan, hi = this.max.pan;
    if (lo > hi) hi += 360; // across +-180
    return { lo: lo, hi: hi, full: hi - lo >= 360 };
  };

  // The narrowest view the pictures hold: one picture pixel to a screen pixel at the centre,
  // where the finest faces are given and the tour's own bound was left open.
  Viewer.prototype.detailFov = function () {
    if (!this.detail.limitZoom) return 0;
    var finest = this.levels.length ? this.levels[this.levels.length - 1] : this.faceSize;
    finest = Math.max(finest, this.faceSize);
    var h = Math.max(1, this.root.clientHeight);
    return 2 * deg(Math.atan(h / finest));
  };

  // Brings a view inside the limits: the field of view first, so that the window fits, then
  // the centre, so that the window's edges stay inside the bounds.
  Viewer.prototype.limit = function (pan, tilt, fov) {
    var w = this.panWindow();
    var tlo = Math.max(-90, this.min.tilt), thi = Math.min(90, this.max.tilt);
    var fmin = Math.min(this.max.fov, Math.max(this.min.fov, this.detailFov()));
    fov = clamp(fov, fmin, this.max.fov);
    if (!w.full) {
      // Largest vertical fov whose horizontal one fits the pan window.
      var fit = 2 * deg(Math.atan(Math.tan(rad(Math.min(w.hi - w.lo, 179)) / 2) / this.aspect()));
      fov = Math.min(fov, fit);
    }
    var tiltSpan = thi - tlo;
    if ((tlo > -90 || thi < 90) && tiltSpan < fov) fov = Math.max(1, tiltSpan);

    // A bound at a pole lets the centre reach the pole.
    var tmin = tlo <= -90 ? -90 : tlo + fov / 2, tmax = thi >= 90 ? 90 : thi - fov / 2;
    tilt = tmin <= tmax ? clamp(tilt, tmin, tmax) : (tlo + thi) / 2;

    if (!w.full) {
      var h = this.hfov(fov) / 2;
      var lo = w.lo + h, hi = w.hi - h;
      var mid = (w.lo + w.hi) / 2;
      // Take the pan nearest the window, counting whole turns.
      var p = pan;
      while (p < mid - 180) p += 360;
      while (p > mid + 180) p -= 360;
      pan = lo <= hi ? clamp(p, lo, hi) : mid;
    }
    return { pan: wrap180(pan), tilt: tilt, fov: fov };
  };

  // The view asked for from outside (the page, a test): it counts as the visitor's doing, so
  // the idle turn and a coasting flick stop.
  Viewer.prototype.setView = function (pan, tilt, fov) {
    this.touched();
    return this.show(pan, tilt, fov);
  };

  Viewer.prototype.show = function (pan, tilt, fov) {
    var v = this.limit(num(pan, 0), num(tilt, 0), num(fov, 70));
    this.pan = v.pan;
    this.tilt = v.tilt;
    this.fov = v.fov;
    var h = Math.max(1, this.root.clientHeight);
    var p = (h / 2) / Math.tan(rad(this.fov) / 2);
    // Every plane carries the whole camera, and the cube is flat: the browser then draws the
    // planes one by one, in the order of the page. Sorted as one 3D scene, where planes cut
    // one another and reach behind the eye, whole pieces of faces went missing. Seen from
    // the centre of the cube the faces do not hide one another, so no sorting is needed.
    this.cube.style.perspective = p + 'px';
    var camera = this.camera = 'translateZ(' + p + 'px) rotateX(' + (-this.tilt) + 'deg) rotateY(' +
        this.pan + 'deg) ';
    this.planes.forEach(function (plane) { plane.style.transform = camera + plane.placement; });
    for (var key in this.tileAt) {
      var t = this.tileAt[key];
      t.style.transform = camera + t.placement;
    }
    this.scheduleTiles();
    return this.getView();
  };

  Viewer.prototype.getView = function () { return { pan: this.pan, tilt: this.tilt, fov: this.fov }; };

  // Turns the view so that the picture follows the pointer.
  Viewer.prototype.dragBy = function (dx, dy) {
    var perPixel = this.fov / Math.max(1, this.root.clientHeight);
    this.show(this.pan - dx * perPixel, this.tilt - dy * perPixel, this.fov);
  };

  // ---- tiles ----------------------------------------------------------------------------

  Viewer.prototype.scheduleTiles = function () {
    if (!this.levels.length || this.tilesQueued || !this.sized) return;
    this.tilesQueued = true;
    var self = this;
    window.requestAnimationFrame(function () { self.tilesQueued = false; self.updateTiles(); });
  };

  // The level a view needs: the coarsest whose pixels are no larger than the screen's at the
  // centre, or the finest there is; 0 where the faces are enough. Tiles are drawn over the
  // faces, which costs frames: the faces serve while they are enlarged no more than a little.
  Viewer.prototype.levelFor = function (fov) {
    var h = Math.max(1, this.root.clientHeight) * (window.devicePixelRatio || 1);
    var needed = h / Math.tan(rad(fov) / 2);
    if (needed <= this.faceSize * FACES_ENLARGED) return 0;
    for (var i = 0; i < this.levels.length; ++i)
      if (this.levels[i] >= needed) return this.levels[i];
    return this.levels[this.levels.length - 1];
  };

  // The tiles of a level that the current view can see.
  Viewer.prototype.tilesInView = function (level) {
    var T = this.tileSize, n = Math.ceil(level / T), half = level / 2;
    var h = Math.max(1, this.root.clientHeight), w = Math.max(1, this.root.clientWidth);
    var f = (h / 2) / Math.tan(rad(this.fov) / 2);
    // Half the diagonal of the view, as an angle.
    var reach = Math.atan(Math.sqrt(w * w + h * h) / 2 / f);
    var out = [];
    for (var k = 0; k < 6; ++k) {
      var fr = faceFrame(k, half);
      for (var r = 0; r < n; ++r) {
        for (var c = 0; c < n; ++c) {
          var tw = Math.min(T, level - c * T), th = Math.min(T, level - r * T);
          var cx = c * T + tw / 2 - half, cy = r * T + th / 2 - half;
          var centre = [0, 1, 2].map(function (i) { return fr.t[i] + cx * fr.x[i] + cy * fr.y[i]; });
          var dir = unit(toCamera(centre, this.pan, this.tilt));
          // The tile's own reach: from its centre to its farthest corner.
          var ax = cx + (cx < 0 ? -tw : tw) / 2, ay = cy + (cy < 0 ? -th : th) / 2;
          var corner = [0, 1, 2].map(function (i) { return fr.t[i] + ax * fr.x[i] + ay * fr.y[i]; });
          var own = Math.acos(clamp(
              (centre[0] * corner[0] + centre[1] * corner[1] + centre[2] * corner[2]) /
              (Math.sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]) *
               Math.sqrt(corner[0] * corner[0] + corner[1] * corner[1] + corner[2] * corner[2])), -1, 1));
          var off = Math.acos(clamp(-dir[2], -1, 1));
          if (off <= reach + own)
            out.push({ key: level + '/' + k + '/' + r + '/' + c, level: level, face: k, row: r, col: c,
                       w: tw, h: th, cx: cx, cy: cy, frame: fr });
        }
      }
    }
    return out;
  };

  Viewer.prototype.updateTiles = function () {
    var level = this.levelFor(this.fov);
    var want = level ? this.tilesInView(level) : [];
    var keep = {}, self = this, doc = document, pending = 0;
    want.forEach(function (t) {
      keep[t.key] = true;
      var img = self.tileAt[t.key];
      if (!img) {
        img = doc.createElement('img');
        img.className = 'VTface VTtile';
        img.alt = '';
        img.draggable = false;
        img.style.width = t.w + 'px';
        img.style.height = t.h + 'px';
        img.style.marginLeft = -t.w / 2 + 'px';
        img.style.marginTop = -t.h / 2 + 'px';
        img.placement = matrix3d(t.frame) + ' translate(' + t.cx + 'px,' + t.cy + 'px)';
        img.style.transform = self.camera + img.placement;
        img.level = t.level;
        img.key = t.key;
        img.onload = function () { img.arrived = true; self.scheduleTiles(); };
        img.onerror = function () { img.arrived = true; };
        img.src = encodePath(self.tilePath + '/' + t.level + '/' + t.face + '_' + t.row + '_' + t.col +
                             '.' + self.tileExt);
        var next = self.nextMark(t.level);
        self.cube.insertBefore(img, next);
        self.tileAt[t.key] = img;
      }
      if (!img.arrived) pending++;
    });
    var views = {};
    function visible(l) {
      if (!views[l]) {
        views[l] = {};
        self.tilesInView(l).forEach(function (t) { views[l][t.key] = true; });
      }
      return views[l];
    }
    // Tiles out of view go (the browser's cache has them if the view turns back); another
    // level's tiles in view stay beneath until those of the level in use have all arrived.
    for (var key in this.tileAt) {
      if (keep[key]) continue;
      var gone = this.tileAt[key];
      if (pending && gone.arrived && gone.level !== level && visible(gone.level)[key]) continue;
      gone.onload = gone.onerror = null;
      gone.removeAttribute('src');
      if (gone.parentNode) gone.parentNode.removeChild(gone);
      delete this.tileAt[key];
    }
    window.VTtileLevel = level;
  };

  Viewer.prototype.nextMark = function (level) {
    for (var i = 0; i < this.levels.length; ++i)
      if (this.levels[i] > level) return this.levelMarks[this.levels[i]];
    return this.tileEnd;
  };

  // ---- motion: coasting, the idle turn, the gyroscope -----------------------------------

  Viewer.prototype.touched = function () {
    this.lastInput = now();
    this.coast = null;
    this.turning = false;
  };

  Viewer.prototype.animate = function () {
    if (this.animating) return;
    this.animating = true;
    var self = this, last = now();
    function step() {
      var t = now(), dt = Math.min(100, t - last);
      last = t;
      var going = false;
      if (self.coast) {
        var c = self.coast, fade = Math.exp(-dt / COAST_TIME);
        self.show(self.pan + c.pan * dt, self.tilt + c.tilt * dt, self.fov);
        c.pan *= fade;
        c.tilt *= fade;
        if (Math.abs(c.pan) + Math.abs(c.tilt) < 0.002) self.coast = null; else going = true;
      }
      if (self.turning && !self.coast) {
        self.show(self.pan + TURN_SPEED * dt, self.tilt, self.fov);
        going = true;
      }
      if (going) window.requestAnimationFrame(step); else self.animating = false;
    }
    window.requestAnimationFrame(step);
  };

  Viewer.prototype.watchIdle = function () {
    var self = this;
    // A page may set VTidleTurnAfter (seconds; 0 never) before the viewer starts.
    var after = window.VTidleTurnAfter !== undefined ?
        num(window.VTidleTurnAfter, 0) * 1000 : IDLE_BEFORE_TURNING;
    if (!(after > 0)) return;
    function check() {
      if (!self.turning && !self.coast && !self.gyro && self.ready && now() - self.lastInput >= after &&
          !document.hidden) {
        self.turning = true;
        self.animate();
      }
      window.setTimeout(check, 1000);
    }
    window.setTimeout(check, 1000);
  };

  Viewer.prototype.toggleFullscreen = function () {
    var doc = document;
    var current = doc.fullscreenElement || doc.webkitFullscreenElement;
    var done;
    if (current) done = (doc.exitFullscreen || doc.webkitExitFullscreen).call(doc);
    else done = (this.root.requestFullscreen || this.root.webkitRequestFullscreen).call(this.root);
    if (done && done.catch) done.catch(function () {});
  };

  Viewer.prototype.toggleGyro = function () {
    var self = this;
    if (this.gyro) {
      window.removeEventListener('deviceorientation', this.gyro);
      this.gyro = null;
      this.root.classList.remove('VTgyroOn');
      return;
    }
    function start() {
      var origin = null;
      self.gyro = function (e) {
        if (e.alpha === null || e.beta === null) return;
        var v = self.deviceView(e.alpha, e.beta, e.gamma || 0);
        // The heading the phone had when turned on is the view's pan at that moment.
        if (!origin) origin = { heading: v.heading, pan: self.pan };
        self.lastInput = now();
        self.turning = false;
        self.coast = null;
        self.show(origin.pan + v.heading - origin.heading, v.tilt, self.fov);
      };
      window.addEventListener('deviceorientation', self.gyro);
      self.root.classList.add('VTgyroOn');
    }
    var ask = window.DeviceOrientationEvent && window.DeviceOrientationEvent.requestPermission;
    if (typeof ask === 'function') {
      ask.call(window.DeviceOrientationEvent).then(function (answer) {
        if (answer === 'granted') start();
      }, function () {});
    } else {
      start();
    }
  };

  // Where the back of the phone looks, from the device's orientation angles (degrees, the
  // W3C frame: alpha about z, then beta about x, then gamma about y) and the screen's turn.
  Viewer.prototype.deviceView = function (alpha, beta, gamma) {
    var a = rad(alpha), b = rad(beta), g = rad(gamma);
    var ca = Math.cos(a), sa = Math.sin(a), cb = Math.cos(b), sb = Math.sin(b);
    var cg = Math.cos(g), sg = Math.sin(g);
    // The device's -z axis (out of its back) in the earth frame (x east, y north, z up).
    var fx = -(ca * sg + sa * sb * cg), fy = -(sa * sg - ca * sb * cg), fz = -(cb * cg);
    var heading = deg(Math.atan2(fx, fy));
    var elevation = deg(Math.asin(clamp(fz, -1, 1)));
    return { heading: heading, tilt: -elevation };
  };

  // ---- input -----------------------------------------------------------------------------

  Viewer.prototype.bindInput = function () {
    var self = this, root = this.root, pointers = {}, pinch = 0, track = [];
    function count() { return Object.keys(pointers).length; }
    function spread() {
      var k = Object.keys(pointers);
      var a = pointers[k[0]], b = pointers[k[1]];
      return Math.hypot(a.x - b.x, a.y - b.y);
    }
    function onControl(e) { return e.target && e.target.closest && e.target.closest('.VTcontrols'); }
    root.addEventListener('pointerdown', function (e) {
      self.touched();
      if (onControl(e)) return;
      pointers[e.pointerId] = { x: e.clientX, y: e.clientY };
      if (root.setPointerCapture) try { root.setPointerCapture(e.pointerId); } catch (err) {}
      if (count() === 2) pinch = spread();
      track = [];
      root.classList.add('VTdragging');
      root.focus();
      e.preventDefault();
    });
    root.addEventListener('pointermove', function (e) {
      var p = pointers[e.pointerId];
      if (!p) return;
      var dx = e.clientX - p.x, dy = e.clientY - p.y;
      p.x = e.clientX;
      p.y = e.clientY;
      self.lastInput = now();
      if (count() === 1) {
        var before = self.getView();
        self.dragBy(dx, dy);
        var t = now();
        track.push({ t: t, pan: self.pan - before.pan, tilt: self.tilt - before.tilt });
        while (track.length && t - track[0].t > 100) track.shift();
      } else if (count() === 2 && pinch > 0) {
        var now2 = spread();
        if (now2 > 0) self.show(self.pan, self.tilt, self.fov * pinch / now2);
        pinch = now2;
        track = [];
      }
      e.preventDefault();
    });
    function release(e) {
      if (!pointers[e.pointerId]) return;
      delete pointers[e.pointerId];
      pinch = count() === 2 ? spread() : 0;
      if (count() === 0) {
        root.classList.remove('VTdragging');
        // A flick: the turn of the last tenth of a second goes on and dies away.
        var t = now();
        while (track.length && t - track[0].t > 100) track.shift();
        if (track.length >= 2 && t - track[track.length - 1].t < 50) {
          var span = Math.max(16, t - track[0].t), pan = 0, tilt = 0;
          track.forEach(function (s) {
            var d = s.pan;
            if (d > 180) d -= 360;
            if (d < -180) d += 360;
            pan += d;
            tilt += s.tilt;
          });
          var speed = Math.abs(pan / span) + Math.abs(tilt / span);
          if (speed > 0.02) {
            var cap = Math.min(1, MAX_COAST / speed);
            self.coast = { pan: cap * pan / span, tilt: cap * tilt / span };
            self.animate();
          }
        }
        track = [];
      }
    }
    root.addEventListener('pointerup', release);
    root.addEventListener('pointercancel', release);
    root.addEventListener('wheel', function (e) {
      self.touched();
      var step = e.deltaMode === 1 ? e.deltaY * 16 : e.deltaY;
      self.show(self.pan, self.tilt, self.fov * Math.exp(step * 0.001));
      e.preventDefault();
    }, { passive: false });
    root.addEventListener('keydown', function (e) {
      self.touched();
      var step = self.fov / 20, v = self;
      switch (e.key) {
        case 'ArrowLeft': self.show(v.pan - step, v.tilt, v.fov); break;
        case 'ArrowRight': self.show(v.pan + step, v.tilt, v.fov); break;
        case 'ArrowUp': self.show(v.pan, v.tilt - step, v.fov); break;
        case 'ArrowDown': self.show(v.pan, v.tilt + step, v.fov); break;
        case '+': case '=': self.show(v.pan, v.tilt, v.fov / 1.1); break;
        case '-': self.show(v.pan, v.tilt, v.fov * 1.1); break;
        case 'f': case 'F':
          if (e.ctrlKey || e.metaKey || e.altKey) return;
          self.toggleFullscreen();
          break;
        default: return;
      }
      e.preventDefault();
    });
    document.addEventListener('visibilitychange', function () { self.lastInput = now(); });
  };

  // Called by the tour's page once VTConfig.js has defined VTconfig.
  window.UsrBsrIni = function () {
    if (typeof VTconfig === 'undefined' || !VTconfig.VT) {
      document.body.appendChild(document.createTextNode('The tour configuration is missing.'));
      return;
    }
    var config = VTconfig;
    loadDetail(function (detail) {
      window.VTviewer = new Viewer(config, detail);
      window.VTviewer.root.focus();
    });
  };
})();
