/* Embeds a Flash movie into a page element when a Flash player of at least the asked version
   is present; otherwise the element keeps its own content (the page's notice).
   Usage: var so = new SWFObject(movie, id, width, height, version);
          so.addParam(name, value); so.addVariable(name, value); so.write(elementId); */
(function (global) {
  "use strict";

  function versionOf(text) {
    var m = /(\d+)[.,](\d+)(?:[ .,r]+(\d+))?/.exec(text || "");
    return m ? [+m[1], +m[2], +(m[3] || 0)] : null;
  }

  function atLeast(have, want) {
    for (var i = 0; i < 3; i++) {
      if (have[i] !== want[i]) return have[i] > want[i];
    }
    return true;
  }

  function installedVersion() {
    var nav = global.navigator;
    if (nav && nav.plugins && nav.plugins.length) {
      var plugin = nav.plugins["Shockwave Flash"];
      if (plugin && plugin.description) return versionOf(plugin.description);
      return null;
    }
    if (global.ActiveXObject) {
      try {
        var ax = new global.ActiveXObject("ShockwaveFlash.ShockwaveFlash");
        return versionOf(ax.GetVariable("$version"));
      } catch (e) {
        return null;
      }
    }
    return null;
  }

  function SWFObject(movie, id, width, height, version) {
    this.movie = movie;
    this.id = id;
    this.width = width;
    this.height = height;
    this.version = versionOf(version) || [0, 0, 0];
    this.params = [];
    this.variables = [];
  }

  SWFObject.prototype.addParam = function (name, value) {
    this.params.push([String(name), String(value)]);
  };

  SWFObject.prototype.addVariable = function (name, value) {
    this.variables.push([String(name), String(value)]);
  };

  SWFObject.prototype.flashVars = function () {
    return this.variables.map(function (v) {
      return encodeURIComponent(v[0]) + "=" + encodeURIComponent(v[1]);
    }).join("&");
  };

  // The element that plays the movie, built node by node so that no value is read as markup.
  SWFObject.prototype.element = function (doc) {
    var obj = doc.createElement("object");
    obj.setAttribute("type", "application/x-shockwave-flash");
    obj.setAttribute("data", this.movie);
    obj.setAttribute("id", this.id);
    obj.setAttribute("width", this.width);
    obj.setAttribute("height", this.height);
    var all = this.params.concat([["movie", this.movie], ["flashvars", this.flashVars()]]);
    for (var i = 0; i < all.length; i++) {
      var p = doc.createElement("param");
      p.setAttribute("name", all[i][0]);
      p.setAttribute("value", all[i][1]);
      obj.appendChild(p);
    }
    return obj;
  };

  // True when the movie was placed; false leaves the element as it was.
  SWFObject.prototype.write = function (elementId) {
    var doc = global.document;
    var target = doc && doc.getElementById(elementId);
    var have = installedVersion();
    if (!target || !have || !atLeast(have, this.version)) return false;
    while (target.firstChild) target.removeChild(target.firstChild);
    target.appendChild(this.element(doc));
    return true;
  };

  global.SWFObject = SWFObject;
})(window);
