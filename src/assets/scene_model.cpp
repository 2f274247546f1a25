// scene_model.cpp - .3ds scenes: read from memory by our own reader, drawn through a named
// camera.
//
// A scene that cannot be read costs a console line and one stderr line naming the entry and
// the damage; the model then draws nothing and the show goes on.
#include "assets/scene_model.h"

#include "assets/damage.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/archive.h"
#include "assets/keyframes.h"
#include "assets/math3d.h"
#include "os/console.h"

Scene3ds* readFromMemory(const unsigned char* bytes, int32_t length, char* reason,
                         size_t reasonSize) {
    return read3ds(bytes, length > 0 ? (size_t)length : 0, reason, reasonSize);
}

// Reads an archive entry; on damage, whether it stops the reading or not, says so in one
// stderr line with the entry's name. *loaded tells whether the archive gave any bytes (it
// prints its own line when not).
static Scene3ds* readEntry(Archive* archive, const char* assetName, bool* loaded) {
    uint32_t size = 0;
    unsigned char* bytes = archive->load(assetName, &size);
    *loaded = bytes != nullptr;
    if (!bytes) return nullptr;
    char reason[160];
    Scene3ds* scene = read3ds(bytes, size, reason, sizeof reason);
    std::free(bytes);
    if (!scene) reportDamage("scene %s is damaged (%s)", assetName, reason);
    else if (scene->oddity[0] != '\0')
        std::fprintf(stderr, "%s: %s (read on)\n", assetName, scene->oddity);
    return scene;
}

int32_t sceneFrameCount(Archive* archive, const char* assetName) {
    bool loaded;
    Scene3ds* scene = readEntry(archive, assetName, &loaded);
    if (!scene) return 0;
    int32_t frames = scene->frames;
    free3ds(scene);
    return frames;
}

// ---- loading ------------------------------------------------------------------------

static void copyName(char* destination, const char* source) {
    std::snprintf(destination, 64, "%s", source);  // at most 63 characters and a NUL
}

// One texture per material, in the scene's material order, into entries 1..127.
static void loadMaterialTextures(SceneModel* model, Archive* archive) {
    // Read in material order, decoded on all cores, uploaded in material order.
    std::vector<PictureLoad> pictures;
    int k = 1;
    for (const Material3ds& material : model->scene->materials) {
        const Material3ds* mat = &material;
        const char* textureName = mat->textureMap;
        if (k > 127) {
            consolePrintf("Material %s pominiety: tablica tekstur sceny jest pelna.\n", mat->name);
            k++;
            continue;
        }
        consolePrintf("Laduje teksture : %s\n", textureName);
        consolePrintf("Transparency: %f\n", mat->transparency);
        MaterialTexture* entry = &model->materialTextures[k];
        glGenTextures(1, &entry->textureId);
        // No texture map: nothing to decode; the material draws in its colour.
        if (textureName[0] != '\0') {
            PictureLoad picture;
            picture.assetName = mat->textureMap;  // lives as long as the scene
            picture.textureId = entry->textureId;
            picture.wrapMode = GL_REPEAT;
            pictures.push_back(picture);
            readPicture(pictures.back(), archive);
        }
        copyName(entry->textureName, textureName);
        copyName(entry->materialName, mat->name);
        k++;
    }
    decodeAndUpload(pictures.data(), (int)pictures.size());
}

void SceneModel::load(const char* assetName, Archive* archive) {
    bool loaded;
    scene = readEntry(archive, assetName, &loaded);
    if (loaded && !scene)
        consolePrintf("Scena %s jest uszkodzona i nie zostanie pokazana.\n", assetName);
    frameCount = scene ? scene->frames : 0;
    cameraName = camera01;
    if (scene) loadMaterialTextures(this, archive);
    draw(0.0f);
}

void SceneModel::destroy() {
    // GL lists and textures go with the context; the scene itself is plain heap.
    free3ds(scene);
    scene = nullptr;
}

// ---- drawing ------------------------------------------------------------------------

// The faces of one mesh, recorded into the list being compiled.
// The texture a material's map names: every match binds, so the last matching entry is the
// one left bound; 0 for none.
static GLuint materialTexture(const SceneModel* model, const Material3ds& mat) {
    GLuint texture = 0;
    const char* textureName = mat.textureMap;
    if (textureName[0] == '\0') return 0;
    for (int k = 1; k <= 127; k++) {
        const MaterialTexture& entry = model->materialTextures[k];
        if (entry.textureId != 0 && strcasecmp(entry.textureName, textureName) == 0)
            texture = entry.textureId;
    }
    return texture;
}

// What the list being recorded has set so far. A binding or colour that the list has
// already set is not recorded again: the faces draw the same, and runs of faces between
// changes stay one batch of triangles for the driver instead of a draw call each.
struct MeshRecording {
    GLuint bound = 0;
    bool colourSet = false;
    GLfloat colour[4] = {0, 0, 0, 0};
    bool open = false;  // inside glBegin(GL_TRIANGLES)
};

static void recordMaterial(MeshRecording* rec, const SceneModel* model, const Material3ds& mat) {
    GLuint texture = materialTexture(model, mat);
    GLfloat faceColour[4] = {mat.diffuse[0], mat.diffuse[1], mat.diffuse[2],
                             1.0f - mat.transparency};
    bool rebind = texture != 0 && texture != rec->bound;
    bool recolour = !rec->colourSet || std::memcmp(faceColour, rec->colour, sizeof faceColour) != 0;
    if (rec->open && (rebind || recolour || mat.useWire)) {
        glEnd();
        rec->open = false;
    }
    if (rebind) {
        glBindTexture(GL_TEXTURE_2D, texture);
        rec->bound = texture;
    }
    if (mat.useWire) {
        glPolygonMode(mat.twoSided ? GL_FRONT_AND_BACK : GL_FRONT, GL_LINE);
        if (mat.wireSize > 0) glLineWidth(mat.wireSize);
    }
    if (recolour) {
        glColor4fv(faceColour);
        std::memcpy(rec->colour, faceColour, sizeof faceColour);
        rec->colourSet = true;
    }
}

static void recordMesh(SceneModel* model, const Mesh3ds& mesh) {
    Matrix3ds inverse;
    std::memcpy(inverse, mesh.matrix, sizeof inverse);
    // A mesh frame without an inverse (flat or damaged) leaves the points where they are.
    if (invertMatrix(inverse)) glMultMatrixf(&inverse[0][0]);

    std::vector<float> normals(9 * mesh.faces.size());
    calculateNormals(mesh, reinterpret_cast<float(*)[3]>(normals.data()));
    // A texel list that does not cover every point is no texel list.
    bool texels = mesh.texelCount() > 0 && mesh.texelCount() >= mesh.pointCount();

    MeshRecording rec;
    for (size_t f = 0; f < mesh.faces.size(); f++) {
        const MeshFace& face = mesh.faces[f];
        const Material3ds* mat =
            face.material[0] ? materialByName(model->scene, face.material) : nullptr;
        // Without a material the face keeps the colour and binding of the faces before it.
        if (mat) recordMaterial(&rec, model, *mat);
        if (!rec.open) {
            glBegin(GL_TRIANGLES);
            rec.open = true;
        }
        for (int corner = 0; corner < 3; corner++) {
            uint16_t point = face.points[corner];
            glNormal3fv(&normals[9 * f + 3 * corner]);
            if (texels) glTexCoord2fv(&mesh.texels[2 * point]);
            glVertex3fv(&mesh.points[3 * point]);
        }
    }
    if (rec.open) glEnd();
}

static void drawNode(SceneModel* model, Node3ds* node) {
    // The reader bounds the tree's depth, so this recursion is bounded too.
    for (int child : node->children) drawNode(model, &model->scene->nodes[child]);
    if (node->type != NodeType::object) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        return;
    }
    if (std::strcmp(node->name, "$$$DUMMY") == 0) return;

    if (node->displayList == 0) {
        const Mesh3ds* mesh = meshByName(model->scene, node->name);
        if (!mesh) return;
        GLuint list = glGenLists(1);
        node->displayList = list;
        if (list == 0) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            return;
        }
        glNewList(list, GL_COMPILE);
        recordMesh(model, *mesh);
        glEndList();
    }
    glPushMatrix();
    glMultMatrixf(&node->matrix[0][0]);
    glTranslatef(-node->pivot[0], -node->pivot[1], -node->pivot[2]);
    glCallList(node->displayList);
    glPopMatrix();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Light index advances only after a spotlight: an omni light shares its GL light with the
// light after it, which overwrites it. Lights beyond what GL has are left out.
static void setLights(const Scene3ds* scene) {
    GLint maxLights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    int i = 0;
    for (const Light3ds& light : scene->lights) {
        if (i >= maxLights) break;
        GLenum id = GL_LIGHT0 + (GLenum)i;
        GLfloat ambient[4] = {0, 0, 0, 1};
        GLfloat colour[4] = {light.colour[0], light.colour[1], light.colour[2], 1};
        GLfloat position[4] = {light.position[0], light.position[1], light.position[2], 1};
        glEnable(id);
        glLightfv(id, GL_AMBIENT, ambient);
        glLightfv(id, GL_DIFFUSE, colour);
        glLightfv(id, GL_SPECULAR, colour);
        glLightfv(id, GL_POSITION, position);
        if (light.spotLight) {
            GLfloat direction[3] = {light.spotTarget[0] - light.position[0],
                                    light.spotTarget[1] - light.position[1],
                                    light.spotTarget[2] - light.position[2]};
            glLightfv(id, GL_SPOT_DIRECTION, direction);
            i++;
        }
    }
}

void SceneModel::draw(float frame) {
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (!scene) return;

    const char* name = cameraName;
    Node3ds* camera = nodeByName(scene, name, NodeType::camera);
    Node3ds* target = nodeByName(scene, name, NodeType::target);
    if (!camera || !target) return;
    if (evaluateBeforeDrawing) evaluateScene(scene, frame);

    glLoadIdentity();
    glRotatef(-90, 1, 0, 0);
    setLights(scene);
    Matrix3ds view;
    cameraMatrix(view, camera->position, target->position, camera->roll);
    glMultMatrixf(&view[0][0]);
    for (int root : scene->roots) drawNode(this, &scene->nodes[root]);
    if (!evaluateBeforeDrawing) evaluateScene(scene, frame);
}
