// The marker shapes of the series.
#include <algorithm>

#include "program/graph/graph_drawing.h"

// The half-size b is the point size in pixels at this dpi. It is raised to zero before the cast,
// since a negative value would turn into a huge unsigned one, and then capped at limit. Each shape
// is laid out around c from b, and an unknown shape number draws nothing.
void DrawShapeMarker(CGraphCanvas& canvas, GPoint c, int points, int shape, int dpi, unsigned limit) {
  const int b = static_cast<int>(std::min<unsigned>(static_cast<unsigned>(std::max(0, PointsToPixels(points, dpi))), limit));
  const int X = c.x;
  const int Y = c.y;
  // Fractions of b for the star, pentagon, octagon and triangle. With b = 8 they are d = 3, q = 2,
  // g = 4 and e = 1. The product is taken before the division, because 3 / 8 alone is 0 in
  // integers.
  const int d = 3 * b / 8;
  const int q = b / 4;
  const int g = b / 2;
  const int e = b / 8;
  switch (shape) {
    case 0: canvas.Ellipse({X - b, Y - b, X + b, Y + b}); break;
    case 1:
      canvas.Line({X, Y + b}, {X, Y - b});
      canvas.Line({X - b, Y}, {X + b, Y});
      break;
    case 2:
      canvas.Line({X - b, Y + b}, {X + b, Y - b});
      canvas.Line({X - b, Y - b}, {X + b, Y + b});
      break;
    case 3: canvas.Rectangle({X - b, Y - b, X + b, Y + b}); break;
    case 4: {
      // Hollow: no brush for the outline, the caller's brush afterwards.
      canvas.SetNullBrush();
      canvas.Ellipse({X - b, Y - b, X + b, Y + b});
      break;
    }
    case 5: {
      // The first point is repeated at the end, as a polyline draws just the segments between the
      // points it is given.
      const GPoint p[] = {{X, Y + b}, {X - b, Y}, {X, Y - b}, {X + b, Y}, {X, Y + b}};
      canvas.Polyline(p, 5);
      break;
    }
    case 6: {
      const GPoint p[] = {{X, Y + b}, {X - b, Y - b}, {X + b, Y - b}, {X, Y + b}};
      canvas.Polyline(p, 4);
      break;
    }
    case 7: {
      // The order crosses over: diagonal, top edge, other diagonal, bottom edge. That gives an
      // hourglass with open sides; sorting the corners would make it a square.
      const GPoint p[] = {{X - b, Y + b}, {X + b, Y - b}, {X - b, Y - b}, {X + b, Y + b}, {X - b, Y + b}};
      canvas.Polyline(p, 5);
      break;
    }
    case 8: {
      const GPoint p[] = {{X - b, Y}, {X, Y - b}, {X + b, Y}, {X, Y + b}, {X - b, Y}};
      canvas.Polygon(p, 5);
      break;
    }
    case 9: {
      // Outer tips and inner corners take turns. Case 10 joins the same five tips without the
      // inner ones.
      const GPoint p[] = {{X, Y - b},     {X + d, Y - d}, {X + b, Y - q}, {X + g, Y + e},
                          {X + d, Y + b}, {X, Y + g},     {X - d, Y + b}, {X - g, Y + e},
                          {X - b, Y - q}, {X - d, Y - d}, {X, Y - b}};
      canvas.Polygon(p, 11);
      break;
    }
    case 10: {
      const GPoint p[] = {{X, Y - b}, {X + b, Y - q}, {X + d, Y + b}, {X - d, Y + b}, {X - b, Y - q}, {X, Y - b}};
      canvas.Polygon(p, 6);
      break;
    }
    case 11: {
      const GPoint p[] = {{X - g, Y - b}, {X + g, Y - b}, {X + b, Y - g}, {X + b, Y + g}, {X + g, Y + b},
                          {X - g, Y + b}, {X - b, Y + g}, {X - b, Y - g}, {X - g, Y - b}};
      canvas.Polygon(p, 9);
      break;
    }
    case 12: {
      // At b = 1 both fractions would be 0 and the triangle would collapse into a flat line, hence
      // the minimum of one pixel.
      const int r = std::max(1, 3 * b / 4);
      const int h = std::max(1, g);
      const GPoint p[] = {{X, Y - r}, {X + b, Y + h}, {X - b, Y + h}, {X, Y - r}};
      canvas.Polygon(p, 4);
      break;
    }
    default: break;
  }
}

void DrawLineMarker(CGraphCanvas& canvas, GPoint centre, int points, int shape, int dpi, unsigned limit) {
  // Just shape 1 draws here: an upright cross and a diagonal one, sized by the same clamping as in
  // DrawShapeMarker.
  if (shape != 1) return;
  const int c = static_cast<int>(std::min<unsigned>(static_cast<unsigned>(std::max(0, PointsToPixels(points, dpi))), limit));
  const int X = centre.x;
  const int Y = centre.y;
  canvas.Line({X, Y + c}, {X, Y - c});
  canvas.Line({X - c, Y}, {X + c, Y});
  canvas.Line({X - c, Y + c}, {X + c, Y - c});
  canvas.Line({X - c, Y - c}, {X + c, Y + c});
}
