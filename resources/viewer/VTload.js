/* The tour viewer: shows the six cube faces named by VTconfig as images placed with CSS 3D
 * transforms, the camera at the cube's centre. Works from file:// and over a web server, with
 * drag, wheel, arrow keys and touch (one finger turns, two fingers zoom).
 *
 * Conventions: pan 0 looks at the panorama's middle column (face 2, "left") and grows to the
 * right; tilt > 0 looks down; fov is vertical, in degrees. VTmin/VTmax bound the visible
 * window; a pan window whose minimum lies above its maximum crosses +-180. */
(function () {
  'use strict';

  var SMALL_SCREEN = 600; // px: the shorter side of phones

  function num(value, fallback) {
    var v = parseFloat(value);
    return isFinite(v) ? v : fallback;
  }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }
  function wrap180(a) { a = ((a + 180) % 360 + 360) % 360 - 180; return a === -180 ? 180 : a; }
  function rad(d) { return d * Math.PI / 180; }
  function deg(r) { return r * 180 / Math.PI; }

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

  function Viewer(config) {
    var vt = config.VT;
    var pano = vt.PanoramaSet.Panorama[0];
    var port = attributes(vt.SystemInfo.ViewerPort);
    this.small = Math.min(window.innerWidth, window.innerHeight) < SMALL_SCREEN;
    var set = this.small ? pano.VTimages.VTmoblie : pano.VTimages.VTpc;
    this.faceSize = this.small ? 500 : 1000;
    this.faceUrls = set.VTimage.map(function (f) { return encodePath(attributes(f).VTpath); });

    var prop = pano.PanoPoperty || {};
    function view(name, pan, tilt, fov) {
      var a = attributes(prop[name]);
      return { pan: num(a.VTpan, pan), tilt: num(a.VTtilt, tilt), fov: num(a.VTfov, fov) };
    }
    this.min = view('VTmin', -180, -90, 10);
    this.max = view('VTmax', 180, 90, 120);
    var init = view('VTinit', 0, 0, 70);
    this.min.fov = clamp(this.min.fov, 1, 170);
    this.max.fov = clamp(Math.max(this.max.fov, this.min.fov), 1, 170);

    // The start view is only drawn once the style sheet has given the viewer its size: the
    // perspective and the limits depend on it.
    this.pan = init.pan;
    this.tilt = init.tilt;
    this.fov = init.fov;
    this.start = init;
    this.build(port, attributes(port.WinInfo));
    this.bindInput();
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
      self.setView(self.start.pan, self.start.tilt, self.start.fov);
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
    // Under the faces lies a second cube of the same faces, each grown by a rim that repeats
    // its edge pixels outward. The browser smooths the faces' edges against what lies beneath
    // them, so where two faces meet, or where it leaves a stray pixel uncovered, this picture
    // shows through instead of the page. The rim stays wider than a pixel on the screen even
    // in the widest view, where a face shrinks to a few dozen pixels.
    var placements = this.faceUrls.map(function (url, k) { return matrix3d(faceFrame(k, half)); });
    this.planes = this.faceUrls.map(function (url, k) {
      var under = doc.createElement('div');
      under.className = 'VTface VTunder';
      under.style.width = under.style.height = size + 'px';
      under.style.marginLeft = under.style.marginTop = -(half + rim) + 'px';
      under.style.borderWidth = rim + 'px';
      under.style.borderImage = 'url("' + url + '") 1 fill / ' + rim + 'px stretch';
      under.placement = placements[k];
      self.cube.appendChild(under);
      return under;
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

    var loading = this.loading = doc.createElement('div');
    loading.id = win.WinId || 'ShowWindow';
    loading.className = 'VTloading';
    if (win.zIndex) loading.style.zIndex = win.zIndex;
    var picture = doc.createElement('img');
    picture.alt = 'Loading';
    picture.src = encodePath(win.VTloadimg || 'VTimages/loading.gif');
    loading.appendChild(picture);
    root.appendChild(loading);
    doc.body.appendChild(root);

    window.addEventListener('resize', function () { self.setView(self.pan, self.tilt, self.fov); });
  };

  Viewer.prototype.loaded = function () {
    this.loading.style.display = 'none';
    this.root.classList.add('VTready');
    var self = this;
    // Ready once the faces have been laid out with the start view.
    window.requestAnimationFrame(function () {
      window.requestAnimationFrame(function () { window.VTready = true; self.ready = true; });
    });
  };

  Viewer.prototype.failed = function (url) {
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

  // Brings a view inside the limits: the field of view first, so that the window fits, then
  // the centre, so that the window's edges stay inside the bounds.
  Viewer.prototype.limit = function (pan, tilt, fov) {
    var w = this.panWindow();
    var tlo = Math.max(-90, this.min.tilt), thi = Math.min(90, this.max.tilt);
    fov = clamp(fov, this.min.fov, this.max.fov);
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

  Viewer.prototype.setView = function (pan, tilt, fov) {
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
    var camera = 'translateZ(' + p + 'px) rotateX(' + (-this.tilt) + 'deg) rotateY(' +
        this.pan + 'deg) ';
    this.planes.forEach(function (plane) { plane.style.transform = camera + plane.placement; });
    return this.getView();
  };

  Viewer.prototype.getView = function () { return { pan: this.pan, tilt: this.tilt, fov: this.fov }; };

  // Turns the view so that the picture follows the pointer.
  Viewer.prototype.dragBy = function (dx, dy) {
    var perPixel = this.fov / Math.max(1, this.root.clientHeight);
    this.setView(this.pan - dx * perPixel, this.tilt - dy * perPixel, this.fov);
  };

  Viewer.prototype.bindInput = function () {
    var self = this, root = this.root, pointers = {}, pinch = 0;
    function count() { return Object.keys(pointers).length; }
    function spread() {
      var k = Object.keys(pointers);
      var a = pointers[k[0]], b = pointers[k[1]];
      return Math.hypot(a.x - b.x, a.y - b.y);
    }
    root.addEventListener('pointerdown', function (e) {
      pointers[e.pointerId] = { x: e.clientX, y: e.clientY };
      if (root.setPointerCapture) try { root.setPointerCapture(e.pointerId); } catch (err) {}
      if (count() === 2) pinch = spread();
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
      if (count() === 1) {
        self.dragBy(dx, dy);
      } else if (count() === 2 && pinch > 0) {
        var now = spread();
        if (now > 0) self.setView(self.pan, self.tilt, self.fov * pinch / now);
        pinch = now;
      }
      e.preventDefault();
    });
    function release(e) {
      delete pointers[e.pointerId];
      pinch = count() === 2 ? spread() : 0;
      if (count() === 0) root.classList.remove('VTdragging');
    }
    root.addEventListener('pointerup', release);
    root.addEventListener('pointercancel', release);
    root.addEventListener('wheel', function (e) {
      var step = e.deltaMode === 1 ? e.deltaY * 16 : e.deltaY;
      self.setView(self.pan, self.tilt, self.fov * Math.exp(step * 0.001));
      e.preventDefault();
    }, { passive: false });
    root.addEventListener('keydown', function (e) {
      var step = self.fov / 20, v = self;
      switch (e.key) {
        case 'ArrowLeft': self.setView(v.pan - step, v.tilt, v.fov); break;
        case 'ArrowRight': self.setView(v.pan + step, v.tilt, v.fov); break;
        case 'ArrowUp': self.setView(v.pan, v.tilt - step, v.fov); break;
        case 'ArrowDown': self.setView(v.pan, v.tilt + step, v.fov); break;
        case '+': case '=': self.setView(v.pan, v.tilt, v.fov / 1.1); break;
        case '-': self.setView(v.pan, v.tilt, v.fov * 1.1); break;
        default: return;
      }
      e.preventDefault();
    });
  };

  // Called by the tour's page once VTConfig.js has defined VTconfig.
  window.UsrBsrIni = function () {
    if (typeof VTconfig === 'undefined' || !VTconfig.VT) {
      document.body.appendChild(document.createTextNode('The tour configuration is missing.'));
      return;
    }
    window.VTviewer = new Viewer(VTconfig);
    window.VTviewer.root.focus();
  };
})();
